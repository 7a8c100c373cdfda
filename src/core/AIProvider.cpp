#include "core/AIProvider.h"
