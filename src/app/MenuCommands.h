#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenuBar;

namespace nuvra {

class AppNotifications;
class AppSettings;
class SessionManager;

// The main window's menu commands, as actions whose texts and enabled states follow the session
// manager's phase: "New Meeting", "Search Meetings...", "Start Recording"/"Stop Recording",
// "Show Compact View", "Meeting History", "Nuvra Help", "Send Feedback", "Report Bug", plus
// "Settings…" and "Quit". Commands that open windows only post a notification; the main window
// answers. Starting and stopping return at once; the windows follow the phase. Main thread.
class MenuCommands : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> quit;
        // Opens the help page; empty: the bundled page (openHelpPage).
        std::function<void()> openHelp;
    };

    MenuCommands(SessionManager& sessionManager, AppSettings& settings, AppNotifications& notifications,
                 Actions actions, QObject* parent = nullptr);

    QAction* newMeeting() const { return m_newMeeting; }
    QAction* searchMeetings() const { return m_searchMeetings; }
    // One action that reads "Start Recording" or, while recording, "Stop Recording".
    QAction* startStopRecording() const { return m_startStop; }
    QAction* showCompactView() const { return m_showCompact; }
    QAction* meetingHistory() const { return m_meetingHistory; }
    QAction* help() const { return m_help; }
    QAction* sendFeedback() const { return m_sendFeedback; }
    QAction* reportBug() const { return m_reportBug; }
    QAction* settings() const { return m_settingsAction; }
    QAction* quit() const { return m_quit; }

    // "File", "Meeting", "View", "Help".
    void populate(QMenuBar* menuBar) const;

    // Opens the bundled help page in the desktop's browser, from a copy in the cache folder (a
    // resource has no path a browser could open); false when the application has none or the copy
    // cannot be written.
    static bool openHelpPage();
    // Where openHelpPage puts that copy.
    static QString helpPageCopyPath();

private:
    void update();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    AppNotifications& m_notifications;
    Actions m_actions;
    QAction* m_newMeeting = nullptr;
    QAction* m_searchMeetings = nullptr;
    QAction* m_startStop = nullptr;
    QAction* m_showCompact = nullptr;
    QAction* m_meetingHistory = nullptr;
    QAction* m_help = nullptr;
    QAction* m_sendFeedback = nullptr;
    QAction* m_reportBug = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_quit = nullptr;
};

} // namespace nuvra
