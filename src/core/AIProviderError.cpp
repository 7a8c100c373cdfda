#include "core/AIProviderError.h"
