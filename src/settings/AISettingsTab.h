#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

namespace nuvra {

// The AI provider, its key and model, the suggestions, the persona and live chat.
class AISettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit AISettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

private:
    SettingsDependencies m_dependencies;
};

} // namespace nuvra
