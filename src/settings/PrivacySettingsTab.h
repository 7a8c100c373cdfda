#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

namespace nuvra {

// The two acknowledgements, the legal pages, crash reporting and the acknowledgements block.
class PrivacySettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit PrivacySettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

private:
    SettingsDependencies m_dependencies;
};

} // namespace nuvra
