#include "core/MeetingSession.h"
