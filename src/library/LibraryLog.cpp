/*
 * Defines the one logging category that libraryLog() writes to.
 */
#include "library/LibraryLog.h"

namespace nuvra {

Q_LOGGING_CATEGORY(lcLibrary, "nuvra.library")

} // namespace nuvra
