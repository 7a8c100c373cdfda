#include "core/UserDefaults.h"
