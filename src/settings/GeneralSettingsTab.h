#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

namespace nuvra {

// The first tab: the meetings folder, the default capture mode, the theme and the text size.
class GeneralSettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit GeneralSettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

private:
    SettingsDependencies m_dependencies;
};

} // namespace nuvra
