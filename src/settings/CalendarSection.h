#pragma once

#include "services/CalendarStore.h"
#include "settings/SettingsDependencies.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace nuvra {

// The Integrations tab's calendar section: the integration's switch, the Google account and the
// calendar choice.
//
// The calendar list is loaded each time the tab is shown, by "Refresh Calendars" and after a
// Google sign-in; only the most recently started load applies its list. The stored choice
// (AppSettings::enabledCalendarIDs, where the empty set means every calendar) changes only where
// the rows shown change: identifiers of calendars missing from the list stay as stored. Turning the
// last shown calendar off cannot be stored as the empty set, which would read back as every
// calendar, so it switches the calendar integration off instead and says so.
//
// The Google button follows the sign-in service's connected state. A sign-in outlives the section:
// its tokens still reach the keychain when the window has closed meanwhile.
class CalendarSection : public QWidget {
    Q_OBJECT

public:
    explicit CalendarSection(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

    // Reads the calendars anew.
    void loadCalendars();
    // Runs the Google sign-in; the button is disabled while it runs.
    void connectGoogle();
    // The Google button's context menu: "Disconnect Google" while connected, else nothing. The
    // caller owns it.
    QMenu* makeGoogleMenu();

Q_SIGNALS:
    // A load of the calendars has applied its list (tests wait for it).
    void calendarsLoaded();
    // A sign-in has ended, either way.
    void googleSignInFinished(bool succeeded);

private:
    struct Row {
        CalendarInfo calendar;
        QFrame* frame = nullptr;
        QFrame* bar = nullptr;
        QLabel* title = nullptr;
        QCheckBox* toggle = nullptr;
    };

    static inline const QString onThisComputer = QStringLiteral("On This Computer");
    // The grey of a calendar without a colour of its own.
    static QColor calendarColor(const CalendarInfo& calendar);

    void showCalendarEnabled();
    void showGoogleState();
    void showCalendars(const QList<CalendarInfo>& calendars);
    // Sets the rows' switches from the stored choice.
    void showChoice();
    void paintRow(const Row& row, bool enabled);

    void userToggledCalendar();
    // Sets every shown calendar on or off, then stores the choice.
    void setAllCalendars(bool enabled);
    // Stores the shown rows' choice, keeping identifiers of calendars that are not shown.
    void saveEnabledCalendars();
    void signOutOfGoogle();

    static QCoro::Task<> readCalendars(QPointer<CalendarSection> section, QPointer<CalendarService> calendar,
                                       std::shared_ptr<quint64> latest, quint64 load);
    static QCoro::Task<> signIn(QPointer<CalendarSection> section, QPointer<OAuthService> oauth);
    static QCoro::Task<> signOut(QPointer<CalendarSection> section, QPointer<OAuthService> oauth);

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

    QList<Row> m_rows;
    bool m_isConnectingGoogle = false;
    // Counts the loads started, shared with them, so only the newest applies its list.
    std::shared_ptr<quint64> m_latestLoad = std::make_shared<quint64>(0);
};

} // namespace nuvra
