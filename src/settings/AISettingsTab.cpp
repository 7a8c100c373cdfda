#include "settings/AISettingsTab.h"

namespace nuvra {

AISettingsTab::AISettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("AISettingsTab"));
}

} // namespace nuvra
