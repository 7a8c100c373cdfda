#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

namespace nuvra {

class CalendarSection;

// The calendar integration with its Google account and calendar choice (CalendarSection), the
// Notion and Linear credentials (an ExportSection each), and the feedback mails. The calendars are
// read anew each time the tab is shown.
class IntegrationsSettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit IntegrationsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);
    ~IntegrationsSettingsTab() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildExportSections();
    void buildFeedbackSection();

    SettingsDependencies m_dependencies;
    CalendarSection* m_calendarSection;
};

} // namespace nuvra
