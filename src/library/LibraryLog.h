#pragma once

#include "core/ComponentLog.h"

namespace nuvra {

// "nuvra.library": the meeting search service, the history and the search sheet.
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

constexpr ComponentLog libraryLog(const char* component) {
    return ComponentLog(lcLibrary, component);
}

} // namespace nuvra
