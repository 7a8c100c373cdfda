#include "core/JsonCoding.h"
