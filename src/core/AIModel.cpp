#include "core/AIModel.h"
