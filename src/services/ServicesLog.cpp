/*
 * Defines, once for the program, the category the header declares.
 */
#include "services/ServicesLog.h"

namespace nuvra {

Q_LOGGING_CATEGORY(lcServices, "nuvra.services")

} // namespace nuvra
