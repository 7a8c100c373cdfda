/*
 * Defines the one logging category that every log made by settingsLog writes to.
 */
#include "settings/SettingsLog.h"

namespace nuvra {

Q_LOGGING_CATEGORY(lcSettings, "nuvra.settings")

} // namespace nuvra
