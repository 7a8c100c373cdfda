#pragma once

#include "core/MeetingSession.h"
#include "core/UserDefaults.h"
#include "engine/SessionManager.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QVBoxLayout;

class QAction;

namespace nuvra {

class AppNotifications;
class AppSettings;
class AudioSystem;
class AutoStopPrompt;
class MeetingSearchService;
class OAuthService;
class RecordingActions;
class UpcomingMeetings;
class WindowDirectory;

// The main window's content. It shows one screen per phase of the session manager above the
// control bar, rebuilding the screen at each phase change so every screen starts from its initial
// state, and owns what belongs to the window as a whole: the consent, onboarding and search sheets,
// the crash-recovery offer, the answers to the open-search / open-window notifications, and the
// question whether to stop once the calendar event of a recording has ended. The ready screen puts
// the legal reminder above the live panels and the ready bar over them; the recording screen lays
// the auto-stop prompt over their top and the no-audio banner over their bottom. Main thread.
class ContentView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY sheetsChanged)
    Q_PROPERTY(bool showSearch READ showSearch NOTIFY sheetsChanged)
    Q_PROPERTY(bool showConsentScreen READ showConsentScreen NOTIFY sheetsChanged)
    Q_PROPERTY(bool showRecoveryAlert READ showRecoveryAlert NOTIFY sheetsChanged)
    Q_PROPERTY(bool showAutoStopPrompt READ showAutoStopPrompt NOTIFY showAutoStopPromptChanged)

public:
    // The sign-in and the audio system are the onboarding's, for its calendar step and device list; the
    // library is the application's one, which the history pane and the search sheet share with the
    // history window, and so are the upcoming meetings that the idle screen offers. The recording
    // actions are the application's shared ones, which the control bar offers; the directory opens the
    // application's other windows.
    ContentView(SessionManager& sessionManager, AppSettings& settings, MeetingSearchService& library,
                UpcomingMeetings& upcomingMeetings, AppNotifications& notifications, OAuthService& oauth,
                std::shared_ptr<AudioSystem> audioSystem, RecordingActions& recording,
                WindowDirectory& windows, UserDefaults defaults = UserDefaults::standard(),
                QWidget* parent = nullptr);
    ~ContentView() override;

    bool showOnboarding() const { return m_showOnboarding; }
    bool showSearch() const { return m_showSearch; }
    bool showConsentScreen() const { return m_showConsentScreen; }
    bool showRecoveryAlert() const { return m_showRecoveryAlert; }
    // Whether the recording screen asks to stop because the calendar event has ended. The flag
    // belongs to the window, not to one recording: a recording ended another way leaves it up, and
    // the next recording screen shows the question again at once.
    bool showAutoStopPrompt() const { return m_showAutoStopPrompt; }

    // Actions that must work while a sheet blocks the window and its menus, such as Quit (a sheet that
    // cannot be dismissed would otherwise leave no way out but accepting it) and the windows of the
    // View menu, which open beside the sheet. Each sheet and alert carries them, keys included.
    void setSheetActions(QList<QAction*> actions) { m_sheetActions = std::move(actions); }

    // The work done each time the window appears: the consent notice or the onboarding, then the
    // crash-recovery offer. Runs from showEvent; public so tests can run it on a hidden view.
    void appear();

    // The crash-recovery alert's buttons.
    void recover();
    void discardRecovery();

    // Whether the meeting under review exists nowhere on disk, so that leaving it loses it.
    bool holdsUnsavedMeeting() const;
    // Every road that would drop the meeting under review (a new meeting, a new recording, Quit)
    // comes through here: `proceed` runs at once when nothing would be lost, and otherwise only
    // once the review's "Discard this meeting?" is answered with `proceedText`.
    void askBeforeDroppingMeeting(const QString& proceedText, std::function<void()> proceed);

    // A start refused for a missing permission, from whichever road it came (the hot key, the tray,
    // a menu): the idle screen's "Cannot Start Recording" alert with the reason, over this window.
    // A newer refusal replaces an alert still open.
    void showStartRefusal(SessionManager::StartError refusal);

    // The main window went to the tray: the review's playback pauses.
    void closedToTray();

    // The auto-stop prompt's buttons: both take the question down; "Stop" also ends the recording.
    void stopFromAutoStopPrompt();
    void dismissAutoStopPrompt();

Q_SIGNALS:
    void sheetsChanged();
    void phaseScreenChanged(nuvra::SessionManager::Phase phase);
    void showAutoStopPromptChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildPhaseScreen();
    void holdOrReofferRecovery();
    void tellOfUndecodableCopy(const Result<QString>& kept);
    void clearStoredCopyIfRecovered();
    void requestSearch();
    // A modal question on the window that is none of this view's sheets, while one is up.
    QDialog* openQuestion() const;
    void presentSheets();
    QWidget* makeLiveSplit(QWidget* parent);
    QWidget* buildReadyScreen();
    QWidget* buildRecordingScreen();
    QWidget* buildProcessingScreen();
    void armAutoStop(QTimer* timer);
    void autoStopTimerFired(QTimer* timer);
    void setShowAutoStopPrompt(bool show, bool animated);

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    MeetingSearchService& m_library;
    UpcomingMeetings& m_upcomingMeetings;
    AppNotifications& m_notifications;
    OAuthService& m_oauth;
    std::shared_ptr<AudioSystem> m_audioSystem;
    WindowDirectory& m_windows;
    RecordingActions& m_recording;
    UserDefaults m_defaults;

    bool m_showOnboarding = false;
    bool m_showSearch = false;
    bool m_showConsentScreen = false;
    bool m_showRecoveryAlert = false;
    std::optional<MeetingSession> m_recoveredSession;
    // An unanswered offer put away while a recording runs, to be made again once the phase is idle.
    bool m_recoveryHeld = false;
    bool m_showAutoStopPrompt = false;

    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_phaseScreen;
    QPointer<QWidget> m_divider;
    QPointer<QDialog> m_sheet;
    QPointer<QMessageBox> m_recoveryAlert;
    QPointer<QMessageBox> m_startRefusal;
    // The question that the sheets wait behind, once they have been put off for it.
    QPointer<QDialog> m_awaitedQuestion;
    QList<QAction*> m_sheetActions;
    QPointer<AutoStopPrompt> m_autoStopPrompt;
};

} // namespace nuvra
