#include "app/NuvraApp.h"

#include "app/AppLog.h"
#include "app/AppearanceApplier.h"
#include "app/FeedbackMail.h"
#include "app/HotkeyManager.h"
#include "app/LaunchSequence.h"
#include "app/MainWindow.h"
#include "app/MeetingReminders.h"
#include "app/MenuCommands.h"
#include "app/SceneWindows.h"
#include "app/TerminationSignals.h"
#include "app/TrayController.h"
#include "core/AppSettings.h"
#include "core/BackgroundJob.h"
#include "core/SecretServiceKeychain.h"
#include "engine/AudioSystem.h"
#include "engine/NotificationService.h"
#include "engine/SystemRecordingPermissions.h"
#include "engine/TranscriptLogger.h"
#include "library/MeetingSearchService.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "services/ProviderClientFactory.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/Sheet.h"
#include "ui/StyleKit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <xcb/xcb.h>

namespace nuvra {

namespace {

const ComponentLog console = appLog("NuvraApp");

using Phase = SessionManager::Phase;

// Ends the run at once. QApplication::quit() first asks every window to close and gives up when one
// refuses, and the consent notice refuses to be closed by anything but its own button: "Quit" must
// not depend on what a window is showing.
void endMainLoop() {
    QCoreApplication::exit(0);
}

xcb_connection_t* windowSystemConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool isRecordingOrProcessing(Phase phase) {
    return phase == Phase::recording || phase == Phase::processing;
}

} // namespace

NuvraApp::NuvraApp()
    : NuvraApp(Options{}) {}

NuvraApp::NuvraApp(Options options) {
    m_endRun = [end = options.endRun ? std::move(options.endRun) : std::function<void()>(endMainLoop)] {
        console.info() << "Quitting";
        end();
    };
    const UserDefaults defaults = options.defaults ? *options.defaults : UserDefaults::standard();
    // Read before anything writes: a write replaces the unreadable file with the defaults.
    if (!defaults.wasReadable())
        m_unreadablePreferencesCopy = UserDefaults::unreadableCopyPath(defaults.fileName());
    auto keychain = options.keychain ? options.keychain : std::make_shared<SecretServiceKeychain>();

    m_appearanceApplier = options.appearancePortal.isEmpty()
                              ? std::make_unique<AppearanceApplier>()
                              : std::make_unique<AppearanceApplier>(options.appearancePortal);
    m_settings = std::make_unique<AppSettings>(defaults, std::move(keychain));
    m_settings->setAIProviderFactory(makeProviderClient);
    m_settings->setAppearanceApplier(
        [applier = m_appearanceApplier.get()](AppearanceMode mode) { applier->apply(mode); });

    SessionManager::Environment environment = std::move(options.environment);
    // One audio system for the recordings and the settings' device list.
    if (!environment.audioSystem)
        environment.audioSystem = AudioSystem::microphone();
    m_audioSystem = environment.audioSystem;
    m_notificationService =
        environment.notifications ? environment.notifications : std::make_shared<NotificationService>();
    environment.notifications = m_notificationService;
    // The launch sequence asks the very permissions the session manager checks at a start.
    if (!environment.permissions)
        environment.permissions = std::make_shared<SystemRecordingPermissions>(
            environment.audioSystem, environment.speechModelFolders);
    m_permissions = environment.permissions;
    if (!environment.defaults)
        environment.defaults = defaults;
    m_sessionManager = std::make_unique<SessionManager>(std::move(environment));

    m_hotkeyManager = std::make_unique<HotkeyManager>();
    m_calendarService = options.calendarStore ? std::make_unique<CalendarService>(options.calendarStore)
                                              : std::make_unique<CalendarService>();
    m_upcomingMeetings = std::make_unique<UpcomingMeetings>(*m_calendarService, *m_settings);
    m_meetingReminders = std::make_unique<MeetingReminders>(*m_upcomingMeetings, *m_notificationService);
    m_oauthService = std::make_unique<OAuthService>(m_settings->keychain());
    m_notifications = std::make_unique<AppNotifications>();
    // The settings' feedback buttons post these; the drafts are composed here, in the shell.
    connect(m_notifications.get(), &AppNotifications::sendFeedbackMail, this, [] { sendFeedbackMail(); });
    connect(m_notifications.get(), &AppNotifications::sendBugReportMail, this, [] { sendBugReportMail(); });
    m_recordingActions = std::make_unique<RecordingActions>(*m_sessionManager, *m_settings, *m_notifications);
    m_recordingActions->setAskBeforeDropping(
        [this](const QString& proceedText, std::function<void()> proceed) {
            askBeforeDropping(proceedText, std::move(proceed));
        });

    removeLeftovers();

    m_meetingLibrary = std::make_unique<MeetingSearchService>();
    m_sceneWindows = std::make_unique<SceneWindows>(*m_sessionManager, *m_meetingLibrary, *m_recordingActions,
                                                    SettingsDependencies{*m_settings, *m_notifications,
                                                                         *m_oauthService, *m_calendarService,
                                                                         *m_hotkeyManager, m_audioSystem});
    MenuCommands::Actions commands;
    commands.openSettings = [this] { m_sceneWindows->directory().open(AppWindow::settings); };
    commands.quit = [this] { quit(); };
    m_menuCommands = std::make_unique<MenuCommands>(*m_recordingActions, std::move(commands));
    m_mainWindow =
        std::make_unique<MainWindow>(*m_sessionManager, *m_settings, *m_meetingLibrary, *m_upcomingMeetings,
                                     *m_notifications, *m_oauthService, m_audioSystem, *m_menuCommands,
                                     *m_recordingActions, m_sceneWindows->directory(), defaults);
    m_mainWindow->installEventFilter(this);
    m_sceneWindows->setShowMainWindow([this] { showMainWindow(); });

    TrayController::Actions trayActions;
    trayActions.showMainWindow = [this] { showMainWindow(); };
    trayActions.quit = [this] { quit(); };
    m_tray = std::make_unique<TrayController>(*m_sessionManager, *m_recordingActions, *m_upcomingMeetings,
                                              std::move(trayActions));

    m_launchSequence = std::make_unique<LaunchSequence>(
        LaunchSequence::Parts{*m_settings, *m_hotkeyManager, *m_notifications, *m_notificationService,
                              *m_upcomingMeetings, m_permissions, [this] { toggleRecording(); }});
    // Every appearance runs the sequence again, as a window opened anew would; the task runs on by
    // itself and ends early should the application go first.
    connect(m_mainWindow.get(), &MainWindow::appeared, this, [this] { m_launchSequence->run(); });
    // A start asked for from anywhere (the hot key over another application, the tray) says why it
    // was refused where the user can read it, as the idle screen's button does.
    connect(m_sessionManager.get(), &SessionManager::startRefused, this,
            [this](SessionManager::StartError refusal) {
                console.info().noquote() << "Start refused:" << SessionManager::startErrorMessage(refusal);
                showMainWindow();
                m_mainWindow->contentView()->showStartRefusal(refusal);
            });
    connect(m_sessionManager.get(), &SessionManager::phaseChanged, this, [this] {
        // A meeting may have been written: the library reads its folder again, whether or not a history
        // is open; the idle screen's new history pane and the history window list from that one read.
        if (m_sessionManager->phase() == Phase::idle) {
            if (const std::optional<QUrl> folder = m_settings->meetingsFolderURL())
                m_meetingLibrary->buildIndex(*folder);
        }
        // On a turn of its own, so that the review's screen is up before it is asked about.
        if (m_quitAfterStop && !isRecordingOrProcessing(m_sessionManager->phase()))
            QTimer::singleShot(0, this, [this] { quitOnceWritten(); });
    });
}

void NuvraApp::removeLeftovers() {
    const std::optional<QUrl> folder = m_settings->meetingsFolderURL();
    if (!folder)
        return;
    // One Nuvra runs at a time, so a meeting file's temporary from before this start is no write in
    // progress but one that a kill cut short. The minute spares a write of a moment ago by a Nuvra
    // on another computer that shares the folder.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    BackgroundJob::run(
        [path = folder->toLocalFile(), before] { return TranscriptLogger::removeLeftovers(path, before); },
        this,
        [](const QStringList& removed) {
            for (const QString& name : removed)
                console.info().noquote() << "Removed the leftover of an interrupted write:" << name;
        });
}

NuvraApp::~NuvraApp() {
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    // The windows first, then the session manager, in the reverse order of their making.
    m_launchSequence.reset();
    m_tray.reset();
    m_mainWindow.reset();
    m_menuCommands.reset();
    m_sceneWindows.reset();
    m_meetingLibrary.reset();
    m_recordingActions.reset();
    m_notifications.reset();
    m_meetingReminders.reset();
    m_upcomingMeetings.reset();
    m_calendarService.reset();
    m_hotkeyManager.reset();
    m_sessionManager.reset();
    // A recording's loops, cancelled with the manager, end on their next turn of the main loop, and
    // after a Quit there is none: give them that turn, so that they let go of the capture and the
    // recognizer (its thread, the microphone) instead of holding them to the end of the process.
    QCoreApplication::sendPostedEvents();
}

void NuvraApp::show() {
    m_hasTray = m_tray->show();
    m_mainWindow->setKeepsRunningInTray(m_hasTray);
    QApplication::setQuitOnLastWindowClosed(!m_hasTray);
    console.info() << (m_hasTray ? "Tray item shown; closing the window keeps Nuvra running"
                                 : "No tray on this desktop; closing the window quits");
    m_mainWindow->show();
    tellOfUnreadablePreferences();
}

QMessageBox* NuvraApp::unreadablePreferencesNotice() const {
    return m_unreadablePreferencesNotice;
}

void NuvraApp::tellOfUnreadablePreferences() {
    if (m_unreadablePreferencesCopy.isEmpty() || m_unreadablePreferencesNotice)
        return;
    console.warning().noquote() << "The preferences could not be read; kept as"
                                << m_unreadablePreferencesCopy;
    auto* notice = new QMessageBox(m_mainWindow.get());
    notice->setObjectName(QStringLiteral("unreadablePreferencesNotice"));
    notice->setIcon(QMessageBox::Warning);
    notice->setWindowTitle(QStringLiteral("Nuvra"));
    notice->setTextFormat(Qt::PlainText);
    notice->setText(QStringLiteral("Your Nuvra preferences could not be read, so Nuvra started with its "
                                   "defaults."));
    notice->setInformativeText(
        QStringLiteral("Your recording consent, notes folder and the onboarding are asked for again. The "
                       "unreadable file was kept as ") +
        QDir::toNativeSeparators(m_unreadablePreferencesCopy) + QStringLiteral("."));
    notice->setStandardButtons(QMessageBox::Ok);
    notice->setWindowModality(Qt::WindowModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    m_unreadablePreferencesNotice = notice;
    // Over the main window where the window manager puts it; the consent notice waits behind it.
    Sheet::openOverOwner(notice);
    m_unreadablePreferencesCopy.clear();
}

void NuvraApp::showMainWindow() {
    if (!m_mainWindow)
        return;
    m_mainWindow->show();
    if (m_mainWindow->isMinimized())
        m_mainWindow->showNormal();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void NuvraApp::answerLaterLaunch() {
    if (!m_mainWindow)
        return;
    const bool wasOnScreen = m_mainWindow->isVisible() && !m_mainWindow->isMinimized();
    showMainWindow();
    // The request came through a socket, not from the window system, so the last X time Qt knows
    // may be older than the focus change of the application the user was in, and the X server
    // ignores an older change of focus. The launch was the user's own asking for this window.
    xcb_connection_t* connection = windowSystemConnection();
    if (wasOnScreen && connection) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(m_mainWindow->winId()),
                            XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
}

void NuvraApp::quit() {
    if (isRecordingOrProcessing(m_sessionManager->phase())) {
        askToStopAndQuit();
        return;
    }
    askBeforeDropping(QStringLiteral("Quit"), [this] { m_endRun(); });
}

void NuvraApp::askBeforeDropping(const QString& proceedText, std::function<void()> proceed) {
    ContentView* content = m_mainWindow ? m_mainWindow->contentView() : nullptr;
    if (!content || !content->holdsUnsavedMeeting()) {
        proceed();
        return;
    }
    // Asked from anywhere (the hot key over another application, the tray): the question comes
    // with the window it is about.
    showMainWindow();
    content->askBeforeDroppingMeeting(proceedText, std::move(proceed));
}

void NuvraApp::askToStopAndQuit() {
    if (m_quitAfterStop)
        return;
    showMainWindow();
    if (m_stopQuestion) {
        m_stopQuestion->raise();
        m_stopQuestion->activateWindow();
        return;
    }
    auto* question = new QMessageBox(m_mainWindow.get());
    question->setObjectName(QStringLiteral("stopAndQuitQuestion"));
    question->setIcon(QMessageBox::Warning);
    // Once the recording has stopped, what the quit cuts short is the wait for the summary.
    const QString text = m_sessionManager->phase() == Phase::processing
                             ? QStringLiteral("Stop processing the meeting and quit?")
                             : QStringLiteral("Stop the recording and quit?");
    question->setWindowTitle(text);
    question->setText(text);
    if (m_sessionManager->phase() == Phase::processing)
        question->setInformativeText(QStringLiteral("The meeting is saved without its summary."));
    QPushButton* stop = question->addButton(QStringLiteral("Stop and Quit"), QMessageBox::AcceptRole);
    QPushButton* cancel = question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    question->setDefaultButton(cancel);
    StyleKit::makeRoomForTitle(question);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::buttonClicked, this, [this, stop](QAbstractButton* button) {
        if (button != stop) {
            console.info() << "Quit cancelled";
            return;
        }
        // A provider that trickles or stays silent would hold the quit for its whole time-out; the
        // meeting is written without the summary instead.
        if (m_sessionManager->phase() == Phase::processing)
            console.info() << "Stop and Quit: writing the meeting without its summary";
        m_sessionManager->skipSummary();
        QTimer::singleShot(0, this, [this] { quitOnceWritten(); });
    });
    m_stopQuestion = question;
    question->open();
}

void NuvraApp::quitOnceWritten() {
    switch (m_sessionManager->phase()) {
    case Phase::recording:
        m_quitAfterStop = true;
        console.info() << "Stop and Quit: stopping the recording";
        // The stop runs on by itself; its end shows in the phase.
        m_sessionManager->stopRecording(*m_settings);
        return;
    case Phase::processing:
        m_quitAfterStop = true;
        return;
    case Phase::idle:
    case Phase::ready:
    case Phase::review:
        m_quitAfterStop = false;
        if (m_endingForSignal) {
            // A meeting the stop could not write keeps its crash copy for the next launch.
            m_endRun();
            return;
        }
        // A meeting the stop could not write (no vault, a failed write) is asked about as on every
        // other road that would drop it.
        askBeforeDropping(QStringLiteral("Quit"), [this] { m_endRun(); });
        return;
    }
}

void NuvraApp::endForSignal(int number) {
    if (m_endingForSignal) {
        console.info().noquote() << "A second" << TerminationSignals::name(number) << "ends the run at once";
        m_endRun();
        return;
    }
    m_endingForSignal = true;
    if (!isRecordingOrProcessing(m_sessionManager->phase())) {
        m_endRun();
        return;
    }
    // First the copy: should the stop not get as far as the file, the meeting is still all there.
    m_sessionManager->saveCrashCopyNow();
    console.info().noquote() << TerminationSignals::name(number) << "while recording: saving the meeting";
    QTimer::singleShot(signalStopDeadline, this, [this] {
        console.warning()
            << "The meeting was not written in time; its crash copy is kept for the next launch";
        m_endRun();
    });
    quitOnceWritten();
}

void NuvraApp::toggleRecording() {
    // The key arrives from the window system's event handling; the session manager is touched on a
    // turn of its own.
    QTimer::singleShot(0, this, [this] { m_recordingActions->toggleRecording()->trigger(); });
}

bool NuvraApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mainWindow.get() && event->type() == QEvent::Close && !m_hasTray) {
        // Closing ends the run here, so it asks as Quit does; the window stays until the answer.
        if (isRecordingOrProcessing(m_sessionManager->phase()) ||
            m_mainWindow->contentView()->holdsUnsavedMeeting()) {
            event->ignore();
            quit();
            return true;
        }
        // Without a tray nothing would bring the window back, so a closed main window ends the run,
        // also while another window (the compact one, say) is still open.
        QTimer::singleShot(0, this, [this] {
            if (!m_mainWindow->isVisible())
                m_endRun();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace nuvra
