#include "settings/AudioSettingsTab.h"

namespace nuvra {

AudioSettingsTab::AudioSettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("AudioSettingsTab"));
}

} // namespace nuvra
