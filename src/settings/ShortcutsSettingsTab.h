#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

namespace nuvra {

// The global recording hot key and the list of the application's own shortcuts.
class ShortcutsSettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit ShortcutsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

private:
    SettingsDependencies m_dependencies;
};

} // namespace nuvra
