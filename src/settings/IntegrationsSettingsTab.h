#pragma once

#include "services/CalendarStore.h"
#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace nuvra {

// The calendar integration with its Google account and calendar choice, the Notion and Linear
// credentials, and the feedback mails.
//
// The calendar list is loaded each time the tab is shown, by "Refresh Calendars" and after a
// Google sign-in; only the most recently started load applies its list. The stored choice
// (AppSettings::enabledCalendarIDs, where the empty set means every calendar) changes only where
// the rows shown change: identifiers of calendars missing from the list stay as stored. Turning the
// last shown calendar off cannot be stored as the empty set, which would read back as every
// calendar, so it switches the calendar integration off instead and says so.
//
// The Google button follows the sign-in service's connected state. A sign-in outlives the tab: its
// tokens still reach the keychain when the window has closed meanwhile.
class IntegrationsSettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    explicit IntegrationsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);
    ~IntegrationsSettingsTab() override;

    static inline const QString onThisComputer = QStringLiteral("On This Computer");
    // The grey of a calendar without a colour of its own.
    static QColor calendarColor(const CalendarInfo& calendar);

    // Reads the calendars anew.
    void loadCalendars();
    // Sets every shown calendar on or off, then stores the choice.
    void setAllCalendars(bool enabled);
    // Runs the Google sign-in; the button is disabled while it runs.
    void connectGoogle();
    // The Google button's context menu: "Disconnect Google" while connected, else nothing. The
    // caller owns it.
    QMenu* makeGoogleMenu();

    const QList<CalendarInfo>& calendars() const { return m_calendars; }
    bool isConnectingGoogle() const { return m_isConnectingGoogle; }

    // The controls, for tests.
    QCheckBox* calendarSwitch() const { return m_calendarSwitch; }
    QLabel* calendarOffCaption() const { return m_calendarOffCaption; }
    QWidget* calendarDetails() const { return m_calendarDetails; }
    QPushButton* googleButton() const { return m_googleButton; }
    QLabel* googleError() const { return m_googleError; }
    QPushButton* cancelSignInButton() const { return m_cancelSignInButton; }
    QLineEdit* googleSignInAddress() const { return m_googleAddress; }
    QWidget* calendarList() const { return m_calendarList; }
    QPushButton* selectAllButton() const { return m_selectAllButton; }
    QPushButton* noneButton() const { return m_noneButton; }
    QPushButton* refreshCalendarsButton() const { return m_refreshCalendarsButton; }
    // The switch of the calendar with that id, null when it is not listed.
    QCheckBox* calendarRowSwitch(const QString& id) const;
    // The row of the calendar with that id, null when it is not listed.
    QFrame* calendarRow(const QString& id) const;
    QLineEdit* notionTokenField() const { return m_notionToken; }
    QLineEdit* notionPageField() const { return m_notionPage; }
    QLineEdit* linearTokenField() const { return m_linearToken; }
    QLineEdit* linearTeamField() const { return m_linearTeam; }
    QLabel* notionTokenError() const { return m_notionTokenError; }
    QLabel* linearTokenError() const { return m_linearTokenError; }
    QPushButton* feedbackButton() const { return m_feedbackButton; }
    QPushButton* bugReportButton() const { return m_bugReportButton; }
    // The "Connection Error" alert of a failed sign-in while it is open, else null.
    QMessageBox* oauthAlert() const { return m_oauthAlert; }

Q_SIGNALS:
    // A load of the calendars has applied its list (tests wait for it).
    void calendarsLoaded();
    // A sign-in has ended, either way.
    void googleSignInFinished(bool succeeded);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        CalendarInfo calendar;
        QFrame* frame = nullptr;
        QFrame* bar = nullptr;
        QLabel* title = nullptr;
        QCheckBox* toggle = nullptr;
    };

    void buildCalendarSection();
    void buildExportSections();
    void buildFeedbackSection();
    void connectStore();

    void showCalendarEnabled();
    void showGoogleState();
    void showCalendars(const QList<CalendarInfo>& calendars);
    // Sets the rows' switches from the stored choice.
    void showChoice();
    void paintRow(const Row& row, bool enabled);

    void userToggledCalendar();
    // Stores the shown rows' choice, keeping identifiers of calendars that are not shown.
    void saveEnabledCalendars();
    void signOutOfGoogle();

    static QCoro::Task<> readCalendars(QPointer<IntegrationsSettingsTab> tab,
                                       QPointer<CalendarService> calendar, std::shared_ptr<quint64> latest,
                                       quint64 load);
    static QCoro::Task<> signIn(QPointer<IntegrationsSettingsTab> tab, QPointer<OAuthService> oauth);
    static QCoro::Task<> signOut(QPointer<IntegrationsSettingsTab> tab, QPointer<OAuthService> oauth);

    SettingsDependencies m_dependencies;
    AppSettings& m_settings;

    QCheckBox* m_calendarSwitch = nullptr;
    QLabel* m_calendarOffCaption = nullptr;
    QWidget* m_calendarDetails = nullptr;
    QPushButton* m_googleButton = nullptr;
    QLabel* m_googleError = nullptr;
    QPushButton* m_cancelSignInButton = nullptr;
    QLineEdit* m_googleAddress = nullptr;
    QWidget* m_calendarList = nullptr;
    QWidget* m_calendarRows = nullptr;
    QPushButton* m_selectAllButton = nullptr;
    QPushButton* m_noneButton = nullptr;
    QPushButton* m_refreshCalendarsButton = nullptr;
    QLineEdit* m_notionToken = nullptr;
    QLineEdit* m_notionPage = nullptr;
    QLineEdit* m_linearToken = nullptr;
    QLineEdit* m_linearTeam = nullptr;
    QLabel* m_notionTokenError = nullptr;
    QLabel* m_linearTokenError = nullptr;
    QPushButton* m_feedbackButton = nullptr;
    QPushButton* m_bugReportButton = nullptr;
    QPointer<QMessageBox> m_oauthAlert;

    QList<CalendarInfo> m_calendars;
    QList<Row> m_rows;
    bool m_isConnectingGoogle = false;
    // Counts the loads started, shared with them, so only the newest applies its list.
    std::shared_ptr<quint64> m_latestLoad = std::make_shared<quint64>(0);
    // The user has edited these since the tab was made; the store's changes no longer replace them.
    bool m_notionTokenEdited = false;
    bool m_notionPageEdited = false;
    bool m_linearTokenEdited = false;
    bool m_linearTeamEdited = false;
};

} // namespace nuvra
