#include "core/KeychainHelper.h"
