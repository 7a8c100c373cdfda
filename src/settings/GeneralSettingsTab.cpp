#include "settings/GeneralSettingsTab.h"

namespace nuvra {

GeneralSettingsTab::GeneralSettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("GeneralSettingsTab"));
}

} // namespace nuvra
