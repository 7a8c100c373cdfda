#pragma once

#include "core/ComponentLog.h"

namespace nuvra {

// "nuvra.meeting": the main window's screens.
Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

constexpr ComponentLog meetingLog(const char* component) {
    return ComponentLog(lcMeeting, component);
}

} // namespace nuvra
