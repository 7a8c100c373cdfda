#include "SettingsScope.h"
