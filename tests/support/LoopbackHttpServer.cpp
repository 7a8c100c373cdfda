#include "LoopbackHttpServer.h"
