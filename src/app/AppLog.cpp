#include "app/AppLog.h"

namespace nuvra {

Q_LOGGING_CATEGORY(lcApp, "nuvra.app")

} // namespace nuvra
