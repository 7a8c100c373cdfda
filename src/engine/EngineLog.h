#pragma once

#include "core/ComponentLog.h"

namespace nuvra {

// "nuvra.engine": the recording engine.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)

constexpr ComponentLog engineLog(const char* component) {
    return ComponentLog(lcEngine, component);
}

} // namespace nuvra
