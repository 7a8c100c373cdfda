// The application object on an offscreen application: what a hot-key press does in each phase and
// that it waits for its own turn of the main loop, and that closing the main window without a tray
// ends the run.
#include "ContentViewProbe.h"
#include "LoopbackHttpServer.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "SettingsScope.h"
#include "TemporaryHome.h"
#include "TestRunner.h"
#include "TrayParts.h"
#include "UrlCatcher.h"
#include "Waiting.h"

#include "app/LaunchSequence.h"
#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "app/NuvraApp.h"
#include "app/SceneWindows.h"
#include "app/TrayController.h"
#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "core/MeetingSession.h"
#include "engine/AudioCapture.h"
#include "engine/RecordingPermissions.h"
#include "engine/SoundPlayer.h"
#include "engine/SpeechRecognizer.h"
#include "library/MeetingHistoryView.h"
#include "meeting/ContentView.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWindow>

using namespace nuvra;
using namespace nuvra::test;
using namespace Qt::StringLiterals;

namespace {

NuvraApp::Options options(const SettingsScope& scope) {
    NuvraApp::Options options;
    options.defaults = scope.defaults();
    options.environment.soundPlayer = std::make_shared<RecordingSoundPlayer>();
    options.environment.permissions = refusingSpeech();
    options.environment.debugLogPath = scope.path() + u"/debug.log"_s;
    return options;
}

} // namespace

class NuvraAppTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPressAsksToStartInEveryPhaseButRecordingAndProcessing_data() {
        QTest::addColumn<SessionManager::Phase>("phase");
        QTest::newRow("idle") << SessionManager::Phase::idle;
        QTest::newRow("ready") << SessionManager::Phase::ready;
        QTest::newRow("review") << SessionManager::Phase::review;
    }

    void aPressAsksToStartInEveryPhaseButRecordingAndProcessing() {
        QFETCH(SessionManager::Phase, phase);
        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        NuvraApp app(options(scope));
        SessionManager& manager = app.sessionManager();
        // A review of a meeting written to the vault; one that exists nowhere on disk asks first.
        if (phase == SessionManager::Phase::review)
            SessionManagerTestSeam::setMeetingFileURL(manager,
                                                      QUrl::fromLocalFile(scope.path() + u"/m.md"_s));
        SessionManagerTestSeam::setPhase(manager, phase);
        QSignalSpy toggled(app.recordingActions().toggleRecording(), &QAction::triggered);

        app.toggleRecording();
        // The press is handled on a turn of its own, not inside the window system's event.
        QVERIFY(!manager.startError());
        QCOMPARE(toggled.count(), 0);
        QTRY_COMPARE(manager.startError(), std::optional(SessionManager::StartError::speechNotAuthorized));
        QCOMPARE(manager.phase(), phase);
        // Through the one toggle action that the application's recording actions own.
        QCOMPARE(toggled.count(), 1);
    }

    void theSettingsFeedbackButtonsReachTheMailDrafts() {
        SettingsScope scope;
        NuvraApp app(options(scope));
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(u"mailto"_s, &catcher, "openUrl");
        app.notifications().post(AppNotifications::sendFeedbackMailName);
        app.notifications().post(AppNotifications::sendBugReportMailName);
        QDesktopServices::unsetUrlHandler(u"mailto"_s);
        QCOMPARE(catcher.opened.size(), 2);
        QVERIFY(catcher.opened.at(0).query().contains(u"Feedback"_s));
        QVERIFY(catcher.opened.at(1).query().contains(u"Bug Report"_s));
    }

    void aPressStopsARecording() {
        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        NuvraApp app(options(scope));
        SessionManager& manager = app.sessionManager();
        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::recording);

        app.toggleRecording();
        QCOMPARE(manager.phase(), SessionManager::Phase::recording);
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), SessionManager::Phase::review, 30000);
        QVERIFY(!manager.startError());
    }

    // While the last meeting is being summarised and written, a press must not begin another one
    // that would take its place.
    void aPressWhileProcessingDoesNothing() {
        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        NuvraApp app(options(scope));
        SessionManager& manager = app.sessionManager();
        MeetingSession meeting;
        meeting.title = u"Budget review"_s;
        SessionManagerTestSeam::setSession(manager, meeting);
        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::processing);

        QTest::ignoreMessage(QtInfoMsg, "[NuvraApp] Toggle ignored while the meeting is being processed");
        app.toggleRecording();
        // The press's own turn of the main loop.
        QCoreApplication::processEvents();
        QCOMPARE(manager.phase(), SessionManager::Phase::processing);
        QCOMPARE(manager.session().id, meeting.id);
        QVERIFY(!manager.startError());
    }

    // The menus hold the one set of recording actions and the tray's rows trigger them; the tray's
    // compact view opens the way the menu's does, through the main window.
    void theMenusAndTheTrayShareTheRecordingActions() {
        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        NuvraApp app(options(scope));
        const RecordingActions& actions = app.recordingActions();
        QList<QAction*> menuRows;
        for (const QAction* menu : app.mainWindow().menuBar()->actions())
            menuRows += menu->menu()->actions();
        QVERIFY(menuRows.contains(actions.startStopRecording()));
        QVERIFY(menuRows.contains(actions.newMeeting()));
        QVERIFY(menuRows.contains(actions.searchMeetings()));
        QVERIFY(menuRows.contains(actions.showCompactView()));
        QVERIFY(menuRows.contains(actions.meetingHistory()));

        const auto trayRow = [&app](const QString& text) -> QAction* {
            for (QAction* row : trayMenuOf(app.tray())->actions())
                if (row->isVisible() && row->text() == text)
                    return row;
            return nullptr;
        };
        QSignalSpy started(actions.startStopRecording(), &QAction::triggered);
        QAction* start = trayRow(QStringLiteral("Start Recording"));
        QVERIFY(start);
        start->trigger();
        QCOMPARE(started.count(), 1);
        QTRY_COMPARE(app.sessionManager().startError(),
                     std::optional(SessionManager::StartError::speechNotAuthorized));

        SessionManager& manager = app.sessionManager();
        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::recording);
        QAction* compact = trayRow(QStringLiteral("Open Compact View"));
        QVERIFY(compact);
        compact->trigger();
        QVERIFY(app.sceneWindows().directory().window(AppWindow::compact));
        // A phase set by hand has no recording behind it to stop.
        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::idle);
    }

    // The idle screen's history pane and the history window list from one library, so the vault is
    // read and held once: a meeting archived in the window leaves the pane, which read nothing since.
    void theHistoryPaneAndWindowShareOneLibrary() {
        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        NuvraApp app(options(scope));
        const auto* pane = app.mainWindow().contentView()->findChild<MeetingHistoryView*>();
        QVERIFY(pane);
        app.sceneWindows().directory().open(AppWindow::meetingHistory);
        const auto* window = app.sceneWindows()
                                 .directory()
                                 .window(AppWindow::meetingHistory)
                                 ->findChild<MeetingHistoryView*>();
        QVERIFY(window);

        QTemporaryDir vault;
        QVERIFY(QDir(vault.path()).mkpath(u"Context/Meetings"_s));
        QFile meeting(vault.path() + u"/Context/Meetings/2025-03-12_090000_meeting.md"_s);
        QVERIFY(meeting.open(QIODevice::WriteOnly));
        meeting.write("---\ntitle: Shared\n---\n");
        meeting.close();
        app.settings().setVaultURL(QUrl::fromLocalFile(vault.path()));
        auto* paneList = pane->findChild<QListView*>(u"meetingList"_s);
        auto* windowList = window->findChild<QListView*>(u"meetingList"_s);
        // The day's title and the meeting.
        QTRY_COMPARE(paneList->model()->rowCount(), 2);
        QTRY_COMPARE(windowList->model()->rowCount(), 2);

        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(windowList)->child(1);
        QCOMPARE(row->text(QAccessible::Name), u"Shared"_s);
        row->actionInterface()->doAction(u"Archive"_s);
        QTRY_COMPARE(windowList->model()->rowCount(), 0);
        QTRY_COMPARE(paneList->model()->rowCount(), 0);
    }

    // Quitting while the summary is still being asked for ends the application under the stop: the
    // stop's reply, arriving afterwards, must find nothing of the application left to touch.
    void theApplicationCanGoWhileAStopIsRunning() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QByteArray summary = R"({"model":"llama3.2","message":{"role":"assistant","content":)"
                                   R"("## Summary\n- Agreed.\n\n## Action Items\n"},"done":true})";
        server.setDefaultReply(Reply::json(200, summary).withDelay(500));
        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        auto app = std::make_unique<NuvraApp>(options(scope));
        app->settings().setAiProvider(AIProviderType::ollama);
        app->settings().setOllamaBaseURL(server.baseUrl().toString());
        app->settings().setAiModel(u"llama3.2"_s);
        SessionManager& manager = app->sessionManager();
        MeetingSession meeting;
        meeting.utterances.append(Utterance{QUuid::createUuid(), u"You"_s, u"We are agreed."_s, 1.0});
        SessionManagerTestSeam::setSession(manager, meeting);
        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::recording);

        app->toggleRecording();
        QTRY_COMPARE(manager.phase(), SessionManager::Phase::processing);
        QVERIFY(server.waitForRequestCount(1, std::chrono::seconds(30)));
        app.reset();
        // The server answers on a timer started at each request: a probe asked now is answered after
        // the orphaned stop's reply has gone out, and by its answer a stray touch of the gone
        // application has had its turn to show under the sanitizers.
        QNetworkAccessManager probe;
        std::unique_ptr<QNetworkReply> probed(probe.get(QNetworkRequest(server.url(u"/api/tags"_s))));
        QTRY_VERIFY_WITH_TIMEOUT(probed->isFinished(), 30000);
        QVERIFY(test::backgroundWorkDone());
    }

    // Quit during a recording ends the main loop for good; the application's going must still end
    // the recording's loops, so that nothing holds the microphone or the recognizer on.
    void quittingWhileRecordingLetsGoOfTheRecording() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        NuvraApp::Options options;
        options.defaults = rig.scope.defaults();
        options.environment = rig.environment();
        options.keychain = std::make_shared<MemoryKeychain>();
        auto app = std::make_unique<NuvraApp>(std::move(options));
        SessionManager& manager = app->sessionManager();

        app->toggleRecording();
        QVERIFY(waitForSetUp(manager));
        QCOMPARE(manager.phase(), SessionManager::Phase::recording);
        const std::weak_ptr<AudioCapture> capture = manager.audioCapture();
        const std::weak_ptr<SpeechRecognizer> recognizer = manager.speechRecognizer();
        QVERIFY(!capture.expired());
        QVERIFY(!recognizer.expired());

        // As after a Quit: no further turn of the main loop.
        app.reset();
        QVERIFY(capture.expired());
        QVERIFY(recognizer.expired());
    }

    void closingOrQuittingEndsTheRun_data() {
        QTest::addColumn<QString>("how");
        // Nothing would bring a closed main window back without a tray, so closing it ends the
        // run, also while another of the application's windows is open.
        QTest::newRow("main window closed, no tray") << u"close"_s;
        // Quit is not held up by the consent notice, which refuses every other way of closing it.
        QTest::newRow("Quit while the consent notice is up") << u"quit"_s;
        // The sheet blocks the main window and its menu, so the key must reach Quit from the sheet.
        QTest::newRow("Ctrl+Q pressed on the consent notice") << u"ctrl+q"_s;
    }

    void closingOrQuittingEndsTheRun() {
        QFETCH(QString, how);
        TemporaryHome home;
        QVERIFY(home.isValid());
        QProcess probe;
        if (how == u"ctrl+q"_s) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            probe.setProcessEnvironment(environment);
        }
        probe.start(QStringLiteral(CLOSING_PROBE), {how});
        QVERIFY2(probe.waitForFinished(60000), "The application kept running.");
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("ended"));
    }

    // A preferences file cut short (a full disk, a crash mid-write) reads as nothing, so consent,
    // the notes folder and the onboarding are gone: the start says so and names the copy kept of it.
    void unreadablePreferencesAreToldOfAtStart_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("told");
        QTest::newRow("cut short") << QByteArray("{\"hasCompletedOnboarding\": true, \"vaultPathDisp")
                                   << true;
        QTest::newRow("whole") << QByteArray("{\"hasCompletedOnboarding\": true}") << false;
    }

    void unreadablePreferencesAreToldOfAtStart() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, told);
        SettingsScope scope;
        QVERIFY(QDir().mkpath(QFileInfo(scope.settingsFile()).absolutePath()));
        {
            QFile file(scope.settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(contents), contents.size());
        }
        NuvraApp app(options(scope));
        QSignalSpy launched(&app.launchSequence(), &LaunchSequence::finished);
        app.show();
        // The launch sequence runs on from the window's appearance; it ends before the application does.
        QTRY_COMPARE_WITH_TIMEOUT(launched.size(), 1, 30000);
        QCOMPARE(app.settings().hasCompletedOnboarding(), !told);
        if (!told) {
            QVERIFY(!app.unreadablePreferencesNotice());
            return;
        }
        QMessageBox* notice = app.unreadablePreferencesNotice();
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(),
                 u"Your Nuvra preferences could not be read, so Nuvra started with its defaults."_s);
        const QString kept = scope.settingsFile() + u".unreadable"_s;
        QVERIFY2(notice->informativeText().endsWith(u"The unreadable file was kept as "_s + kept + u"."_s),
                 qPrintable(notice->informativeText()));
        QFile copy(kept);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), contents);

        // It opens over the main window, kept above it, and the consent notice that the lost
        // preferences call for waits behind it rather than covering it.
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        QCOMPARE(notice->windowHandle()->transientParent(), app.mainWindow().windowHandle());
        QVERIFY(app.mainWindow().geometry().contains(notice->geometry().center()));
        ContentView* content = app.mainWindow().contentView();
        QTRY_VERIFY(content->showConsentScreen());
        QVERIFY(test::holdsFor(300, [&] { return !test::presentedSheet(*content); }));
        QAbstractButton* ok = notice->button(QMessageBox::Ok);
        QTest::mouseMove(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(test::presentedSheet(*content));
        QVERIFY(test::presentedSheet(*content)->findChild<QWidget*>(QStringLiteral("RecordingConsentView")));
    }
};

NUVRA_TEST(NuvraAppTest)
#include "NuvraAppTest.moc"
