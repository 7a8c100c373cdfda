#pragma once

#include "core/Date.h"

#include <QString>

namespace nuvra {

class SessionManager;

// The elapsed time of the running recording, "%02d:%02d" with minutes not wrapped into hours.
// An open pause counts as paused already, so the clock stands still through a pause instead of
// running on and dropping back by the pause's length at resume.
QString recordingClockText(const SessionManager& sessionManager, Date now = Date::now());

} // namespace nuvra
