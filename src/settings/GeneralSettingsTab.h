#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;

namespace nuvra {

class ElidedPathLabel;

// The first tab: the meetings folder, the default capture mode, the theme and the text size. Each
// control fills from the store and follows its change signals; only the user's own edits write.
class GeneralSettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit GeneralSettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

    // The text-size slider's steps: the multiplier is the step divided by ten.
    static constexpr int smallestTextStep = 8;
    static constexpr int largestTextStep = 16;
    // The percentage a multiplier reads as, truncated toward zero ("80%", "100%", "160%").
    static QString percentText(double multiplier);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseFolder();
    void fillFolder();
    void fillCaptureMode();
    void fillTheme();
    void fillTextSize();

    SettingsDependencies m_dependencies;
    ElidedPathLabel* m_folderLabel;
    QPushButton* m_chooseButton;
    QButtonGroup* m_captureMode;
    QButtonGroup* m_theme;
    QSlider* m_textSize;
    QLabel* m_percent;
};

} // namespace nuvra
