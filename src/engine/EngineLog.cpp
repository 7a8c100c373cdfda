/*
 * Defines the logging category that engineLog() binds component logs to.
 */
#include "engine/EngineLog.h"

namespace nuvra {

Q_LOGGING_CATEGORY(lcEngine, "nuvra.engine")

} // namespace nuvra
