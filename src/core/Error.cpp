/*
 * Builds the untyped error; its detail stays empty, so as() gives nullptr.
 */
#include "Error.h"

namespace nuvra {

Error Error::message(QString description) {
    Error error;
    error.m_description = std::move(description);
    return error;
}

} // namespace nuvra
