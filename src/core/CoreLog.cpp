#include "core/CoreLog.h"

namespace nuvra {

Q_LOGGING_CATEGORY(lcCore, "nuvra.core")

} // namespace nuvra
