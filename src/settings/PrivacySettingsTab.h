#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"
#include "ui/Sheet.h"

#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace nuvra {

// The two acknowledgements with their dates and their notices in read-only form, the legal pages,
// crash reporting, the acknowledgements block and the disclaimer. The acknowledgement lines are read
// from the consent store each time the tab is shown (nothing announces a change there); the
// crash-reporting switch follows the settings store at once. Nothing here writes an acknowledgement.
class PrivacySettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit PrivacySettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

    // Reads the acknowledgements again and rebuilds their lines.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showConsentNotice();
    void showLiveChatDisclosure();
    void present(QWidget* notice);

    SettingsDependencies m_dependencies;
    QLabel* m_consentStatus;
    QPushButton* m_viewConsent;
    QVBoxLayout* m_liveChat;
    QWidget* m_liveChatContent = nullptr;
    QCheckBox* m_crashReporting;
    QPointer<Sheet> m_sheet;
};

} // namespace nuvra
