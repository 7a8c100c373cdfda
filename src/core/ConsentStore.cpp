#include "core/ConsentStore.h"
