#include "core/AIProviderType.h"
