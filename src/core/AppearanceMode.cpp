/*
 * Converts a colour scheme to its stored text and back.
 */
#include "core/AppearanceMode.h"
#include "core/RawValue.h"

namespace nuvra {

QString rawValue(AppearanceMode mode) {
    switch (mode) {
    case AppearanceMode::system:
        return QStringLiteral("system");
    case AppearanceMode::light:
        return QStringLiteral("light");
    case AppearanceMode::dark:
        return QStringLiteral("dark");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("system");
}

std::optional<AppearanceMode> appearanceModeFromRawValue(QStringView raw) {
    return caseWithRawValue(allAppearanceModes(), raw);
}

QList<AppearanceMode> allAppearanceModes() {
    // The lookup from text searches this list, so a new mode belongs here too.
    return {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark};
}

} // namespace nuvra
