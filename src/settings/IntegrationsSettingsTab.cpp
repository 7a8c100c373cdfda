#include "settings/IntegrationsSettingsTab.h"

namespace nuvra {

IntegrationsSettingsTab::IntegrationsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("IntegrationsSettingsTab"));
}

} // namespace nuvra
