#pragma once

#include "core/ComponentLog.h"

namespace nuvra {

// "nuvra.app": the entry, menus, tray, hot key and launch.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

constexpr ComponentLog appLog(const char* component) {
    return ComponentLog(lcApp, component);
}

} // namespace nuvra
