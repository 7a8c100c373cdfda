#pragma once

#include "core/ComponentLog.h"

namespace nuvra {

// "nuvra.core": records, settings, preferences and the keychain.
Q_DECLARE_LOGGING_CATEGORY(lcCore)

constexpr ComponentLog coreLog(const char* component) {
    return ComponentLog(lcCore, component);
}

} // namespace nuvra
