#include "core/MeetingTemplate.h"
