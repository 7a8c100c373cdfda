#include "core/Utterance.h"
