#pragma once

#include "core/ComponentLog.h"

namespace nuvra {

// "nuvra.panels": the live panels and the compact window.
Q_DECLARE_LOGGING_CATEGORY(lcPanels)

constexpr ComponentLog panelsLog(const char* component) {
    return ComponentLog(lcPanels, component);
}

} // namespace nuvra
