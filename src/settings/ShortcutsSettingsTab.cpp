#include "settings/ShortcutsSettingsTab.h"

namespace nuvra {

ShortcutsSettingsTab::ShortcutsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("ShortcutsSettingsTab"));
}

} // namespace nuvra
