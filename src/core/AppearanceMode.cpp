#include "core/AppearanceMode.h"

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
    return QStringLiteral("system");
}

std::optional<AppearanceMode> appearanceModeFromRawValue(QStringView raw) {
    for (const auto mode : allAppearanceModes()) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

QList<AppearanceMode> allAppearanceModes() {
    return {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark};
}

} // namespace nuvra
