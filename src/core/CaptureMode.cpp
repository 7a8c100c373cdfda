#include "core/CaptureMode.h"
