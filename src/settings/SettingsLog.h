#pragma once

#include "core/ComponentLog.h"

namespace nuvra {

// "nuvra.settings": settings, onboarding and the consent notices.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

constexpr ComponentLog settingsLog(const char* component) {
    return ComponentLog(lcSettings, component);
}

} // namespace nuvra
