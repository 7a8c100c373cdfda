#pragma once

#include "core/UserDefaults.h"
#include "engine/SessionManager.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;

namespace nuvra {

class AppNotifications;
class AppSettings;
class AppearanceApplier;
class AudioSystem;
class CalendarService;
class CalendarStore;
class HotkeyManager;
class KeychainHelper;
class LaunchSequence;
class MainWindow;
class MeetingReminders;
class MeetingSearchService;
class MenuCommands;
class NotificationService;
class OAuthService;
class RecordingActions;
class RecordingPermissions;
class SceneWindows;
class TrayController;
class UpcomingMeetings;

// The one object of a run, made in main() after the QApplication. It creates the long-lived models
// once (settings, notifications, the session manager, the hot key, the calendar and its upcoming
// meetings with their reminders) and the windows and controllers over them, which receive what they
// need by constructor; it runs the launch sequence each time the main window appears. Closing the main window
// leaves Nuvra running in the tray when the desktop has one; without a tray, closing it quits as Quit does
// (see quit()). Main thread.
class NuvraApp : public QObject {
    Q_OBJECT

public:
    // What a run is made over. The defaults are the real desktop's; the end-to-end test hands in a
    // private preferences file, the test session's devices and a calendar of its own.
    struct Options {
        SessionManager::Environment environment;
        // None: UserDefaults::standard().
        std::optional<UserDefaults> defaults;
        // Null: the desktop's Secret Service.
        std::shared_ptr<KeychainHelper> keychain;
        // Null: the desktop's calendar store (Evolution Data Server).
        std::shared_ptr<CalendarStore> calendarStore;
        // The bus name of the settings portal whose colour scheme "System" follows; empty: the
        // desktop's own.
        QString appearancePortal;
        // How the run ends once nothing holds it; none: the main loop's end. A test hands in its
        // own, since the end of its main loop would end the test.
        std::function<void()> endRun;
    };

    NuvraApp();
    explicit NuvraApp(Options options);
    ~NuvraApp() override;

    // Shows the tray item when the desktop has a tray, then the main window, whose first
    // appearance starts the launch sequence.
    void show();

    // What the global hot key runs: on the next turn of the main loop, the shared "Toggle Recording"
    // action, which stops a running recording or starts one with no title (over a meeting under review
    // that exists nowhere on disk, only once the user agreed to discard it, with the window brought
    // forward) and does nothing while a meeting is being processed.
    void toggleRecording();

    AppSettings& settings() const { return *m_settings; }
    NotificationService& notificationService() const { return *m_notificationService; }
    SessionManager& sessionManager() const { return *m_sessionManager; }
    HotkeyManager& hotkeyManager() const { return *m_hotkeyManager; }
    AppNotifications& notifications() const { return *m_notifications; }
    RecordingActions& recordingActions() const { return *m_recordingActions; }
    SceneWindows& sceneWindows() const { return *m_sceneWindows; }
    MenuCommands& menuCommands() const { return *m_menuCommands; }
    MainWindow& mainWindow() const { return *m_mainWindow; }
    TrayController& tray() const { return *m_tray; }
    LaunchSequence& launchSequence() const { return *m_launchSequence; }
    // The notice shown at start when the preferences could not be read, while it is open.
    QMessageBox* unreadablePreferencesNotice() const;

    // Brings the main window forward, showing it when it was closed to the tray.
    void showMainWindow();
    // The same for a later launch of Nuvra, which hands over to this run (SingleInstance).
    void answerLaterLaunch();

    // Quit, from the menu, Ctrl+Q, the tray, or the main window closed without a tray. Nothing is
    // lost by it: during a recording it asks "Stop the recording and quit?" and quits once the meeting
    // is written; during its processing it asks "Stop processing the meeting and quit?" and quits once
    // the meeting is written without waiting for its summary; with a meeting under review that exists
    // nowhere on disk it asks whether to discard it. Otherwise it ends the run at once.
    void quit();

    // SIGTERM or SIGINT (a logout, a shutdown, Ctrl+C): nobody is there to answer a question, and
    // the process may be killed outright a few seconds on. The crash copy is brought up to this
    // moment at once; a recording is then stopped and its meeting written as Stop does, and the run
    // ends when that is done or after signalStopDeadline, whichever comes first; the copy covers the
    // rest. A second signal ends the run at once.
    void endForSignal(int number);
    static constexpr std::chrono::milliseconds signalStopDeadline = std::chrono::seconds(8);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askBeforeDropping(const QString& proceedText, std::function<void()> proceed);
    void askToStopAndQuit();
    void quitOnceWritten();
    void tellOfUnreadablePreferences();
    void removeLeftovers();

    // Declared in the order of creation, so that they go in the reverse order.
    std::unique_ptr<AppearanceApplier> m_appearanceApplier;
    std::unique_ptr<AppSettings> m_settings;
    std::shared_ptr<NotificationService> m_notificationService;
    std::shared_ptr<RecordingPermissions> m_permissions;
    std::unique_ptr<SessionManager> m_sessionManager;
    std::unique_ptr<HotkeyManager> m_hotkeyManager;
    std::unique_ptr<CalendarService> m_calendarService;
    // The one read of the coming day's meetings, for the idle screen, the tray and the reminders.
    std::unique_ptr<UpcomingMeetings> m_upcomingMeetings;
    std::unique_ptr<MeetingReminders> m_meetingReminders;
    // The one Google sign-in, over the settings store's keychain.
    std::unique_ptr<OAuthService> m_oauthService;
    // The machine's audio devices, shared with the session manager.
    std::shared_ptr<AudioSystem> m_audioSystem;
    std::unique_ptr<AppNotifications> m_notifications;
    std::unique_ptr<RecordingActions> m_recordingActions;
    // The meeting library, one scan and one cache for the history pane, the history window and the
    // search sheet.
    std::unique_ptr<MeetingSearchService> m_meetingLibrary;
    std::unique_ptr<SceneWindows> m_sceneWindows;
    std::unique_ptr<MenuCommands> m_menuCommands;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<TrayController> m_tray;
    std::unique_ptr<LaunchSequence> m_launchSequence;
    std::function<void()> m_endRun;
    // "Stop and Quit" was chosen: the run ends when the stop has written the meeting.
    bool m_quitAfterStop = false;
    // A termination signal arrived: the run ends without asking anything.
    bool m_endingForSignal = false;
    QPointer<QMessageBox> m_stopQuestion;
    bool m_hasTray = false;
    // The copy kept of a preferences file that could not be read at start; empty when it was read.
    QString m_unreadablePreferencesCopy;
    QPointer<QMessageBox> m_unreadablePreferencesNotice;
};

} // namespace nuvra
