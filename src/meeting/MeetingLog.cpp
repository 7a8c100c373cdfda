/*
 * Defines the logging category that meetingLog() builds its component logs on.
 */
#include "meeting/MeetingLog.h"

namespace nuvra {

Q_LOGGING_CATEGORY(lcMeeting, "nuvra.meeting")

} // namespace nuvra
