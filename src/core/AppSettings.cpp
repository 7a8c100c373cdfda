#include "core/AppSettings.h"
