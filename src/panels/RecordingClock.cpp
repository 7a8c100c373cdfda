#include "panels/RecordingClock.h"

#include "engine/SessionManager.h"

namespace nuvra {

QString recordingClockText(const SessionManager& sessionManager, Date now) {
    const std::optional<Date> pausedAt = sessionManager.pauseStartTime();
    // The duration as it stood when the pause began; a pause that seems to start later than now
    // (a clock set back) stops nothing.
    const Date until =
        sessionManager.isPaused() && pausedAt && pausedAt->secondsSince(now) < 0 ? *pausedAt : now;
    return sessionManager.session().formattedDuration(until);
}

} // namespace nuvra
