#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace nuvra {

// The colour scheme of the whole application; the settings store keeps it by raw value.
enum class AppearanceMode { system, light, dark };

QString rawValue(AppearanceMode mode);
std::optional<AppearanceMode> appearanceModeFromRawValue(QStringView raw);
QList<AppearanceMode> allAppearanceModes();

} // namespace nuvra
