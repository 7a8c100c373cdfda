#pragma once

#include "core/ComponentLog.h"

namespace nuvra {

// "nuvra.ui": the theme, symbols and the shared views every window draws with.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

constexpr ComponentLog uiLog(const char* component) {
    return ComponentLog(lcUi, component);
}

} // namespace nuvra
