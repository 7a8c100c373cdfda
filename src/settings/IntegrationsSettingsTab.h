#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

namespace nuvra {

// The calendar, the Google account, Notion, Linear and the feedback mails.
class IntegrationsSettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit IntegrationsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

private:
    SettingsDependencies m_dependencies;
};

} // namespace nuvra
