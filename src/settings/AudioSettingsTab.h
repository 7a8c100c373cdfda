#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

namespace nuvra {

// The microphone, speaker detection, the silence time-out, saving the audio and the speech language.
class AudioSettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit AudioSettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

private:
    SettingsDependencies m_dependencies;
};

} // namespace nuvra
