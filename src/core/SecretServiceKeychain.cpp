#include "core/SecretServiceKeychain.h"
