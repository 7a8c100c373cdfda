#include "settings/PrivacySettingsTab.h"

namespace nuvra {

PrivacySettingsTab::PrivacySettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("PrivacySettingsTab"));
}

} // namespace nuvra
