#include "core/Suggestion.h"
