#include "ui/UiLog.h"

namespace nuvra {

Q_LOGGING_CATEGORY(lcUi, "nuvra.ui")

} // namespace nuvra
