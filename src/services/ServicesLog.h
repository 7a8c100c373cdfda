#pragma once

#include "core/ComponentLog.h"

namespace nuvra {

// "nuvra.services": the provider clients, calendar, sign-in and exporters.
Q_DECLARE_LOGGING_CATEGORY(lcServices)

constexpr ComponentLog servicesLog(const char* component) {
    return ComponentLog(lcServices, component);
}

} // namespace nuvra
