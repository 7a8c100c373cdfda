/*
 * Defines the logging category that panelsLog passes to the ComponentLog it makes.
 */
#include "panels/PanelsLog.h"

namespace nuvra {

Q_LOGGING_CATEGORY(lcPanels, "nuvra.panels")

} // namespace nuvra
