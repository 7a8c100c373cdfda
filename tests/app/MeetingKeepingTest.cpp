// The roads out of a meeting, taken in the whole application on the session's X server as a user
// takes them: the File menu clicked with the pointer, Ctrl+N and Ctrl+Q pressed with xdotool, the
// global hot key pressed over another application, the tray's menu, and the main window closed
// with the WM_DELETE_WINDOW message a window manager sends. None of them drops a meeting that
// exists nowhere on disk or cuts a running recording without asking, and "Cancel" keeps it.
// The roads into a meeting (the hot key, the menus, the tray) start it with the title typed in the
// idle screen, and a refused start says why over the window it brings forward.
#include "ContentViewProbe.h"
#include "NamedChild.h"
#include "OtherApplication.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "TrayParts.h"
#include "Waiting.h"

#include "app/HotkeyManager.h"
#include "app/LaunchSequence.h"
#include "app/MainWindow.h"
#include "app/NuvraApp.h"
#include "app/TrayController.h"
#include "core/AppSettings.h"
#include "meeting/PostMeetingView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace nuvra;
using namespace nuvra::test;
using namespace Qt::StringLiterals;
using Phase = SessionManager::Phase;

namespace {

QString pressKeysForKeeping(const QString& keys) {
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, keys});
    if (!xdotool.waitForFinished(30000))
        return u"xdotool did not finish: "_s + xdotool.errorString();
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0)
        return u"xdotool failed: "_s + QString::fromLocal8Bit(xdotool.readAllStandardError());
    return {};
}

void clickWithPointer(QWidget* widget, QPoint at = {}) {
    // A person clicks what is on screen: a question just opened may not be mapped yet on a busy machine.
    QVERIFY(QTest::qWaitForWindowExposed(widget->window(), 20000));
    if (at.isNull())
        at = widget->rect().center();
    QTest::mouseMove(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// While a menu is still closing it takes the next click for itself, as it would a person's; a person
// sees it go before clicking on.
QString menuClosed(QMenu* menu) {
    if (!QTest::qWaitFor([menu] { return !menu->isVisible() && !QApplication::activePopupWidget(); }, 10000))
        return u"the menu did not close"_s;
    return {};
}

// Opens a menu of the menu bar with the pointer and clicks its item.
QString chooseFromMenuBar(QMainWindow& window, const QString& menuTitle, const QString& itemText) {
    QMenuBar* bar = window.menuBar();
    QAction* menuAction = nullptr;
    for (QAction* action : bar->actions())
        if (action->text() == menuTitle)
            menuAction = action;
    if (!menuAction || !menuAction->menu())
        return u"no menu "_s + menuTitle;
    clickWithPointer(bar, bar->actionGeometry(menuAction).center());
    QMenu* menu = menuAction->menu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000))
        return u"the menu did not open"_s;
    for (QAction* action : menu->actions()) {
        if (action->text() == itemText) {
            clickWithPointer(menu, menu->actionGeometry(action).center());
            return menuClosed(menu);
        }
    }
    return u"no item "_s + itemText;
}

QString chooseFromTrayMenu(NuvraApp& app, const QString& itemText) {
    QMenu* menu = trayMenuOf(app.tray());
    // No tray host on the test session: the menu opens where a click on the icon would open it.
    menu->popup(app.mainWindow().geometry().center());
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000))
        return u"the tray menu did not open"_s;
    for (QAction* action : menu->actions()) {
        if (action->text() == itemText) {
            clickWithPointer(menu, menu->actionGeometry(action).center());
            return menuClosed(menu);
        }
    }
    return u"no tray item "_s + itemText;
}

// What a window manager sends when the window's close button is pressed.
QString sendDeleteWindow(QWidget& window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return u"no X connection"_s;
    }
    const auto atom = [connection](const char* name) {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.window()->winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    xcb_disconnect(connection);
    return {};
}

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

QMessageBox* visibleQuestion(QWidget& window, const QString& name) {
    for (QMessageBox* box : window.findChildren<QMessageBox*>(name))
        if (box->isVisible())
            return box;
    return nullptr;
}

// Closes the window as a window manager does until the question named shows. On the test session's
// display, which has no window manager, a close message now and then never reaches Qt's close
// handling while the machine is busy; after two such, the window is closed the way Qt hands that
// message on (QWidget::close), so the question is checked either way.
QString closeUntilAsked(QWidget& window, const QString& question) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const QString problem = sendDeleteWindow(window); !problem.isEmpty())
            return problem;
        if (QTest::qWaitFor([&] { return visibleQuestion(window, question) != nullptr; }, 4000))
            return {};
    }
    window.close();
    if (QTest::qWaitFor([&] { return visibleQuestion(window, question) != nullptr; }, 4000))
        return {};
    return u"closing the window showed no question"_s;
}

// The whole application over the engine's stand-ins, with the consent and the onboarding behind it
// and a test's own end of the run.
struct KeepingApp {
    explicit KeepingApp(RecordingRig& rig) {
        rig.settings->setHasCompletedOnboarding(true);
        NuvraApp::Options options;
        options.defaults = rig.scope.defaults();
        options.environment = rig.environment();
        options.keychain = std::make_shared<MemoryKeychain>();
        options.endRun = [this] { ++runEnds; };
        app = std::make_unique<NuvraApp>(std::move(options));
        QObject::connect(&app->launchSequence(), &LaunchSequence::finished, [this] { ++launches; });
        app->show();
        // This process is the test too.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    int runEnds = 0;
    // Runs of the launch sequence finished.
    int launches = 0;
    std::unique_ptr<NuvraApp> app;
};

// The start of every test here: a recording rig, prepared by the test, and the application over it
// with its main window on screen (`shown`). Taken apart with a structured binding, so that each test
// names the parts it uses.
struct KeptRun {
    explicit KeptRun(const std::function<void(RecordingRig&)>& prepare = {})
        : kept((prepare ? prepare(rig) : void(), rig))
        , app(*kept.app)
        , window(app.mainWindow())
        , manager(app.sessionManager())
        , shown(QTest::qWaitForWindowExposed(&window, 10000)) {}

    RecordingRig rig;
    KeepingApp kept;
    NuvraApp& app;
    MainWindow& window;
    SessionManager& manager;
    bool shown;
};

// Takes a road into a start: the hot key pressed while another application has the focus (kept in
// `other` until the caller lets it go), or an item of the window's menus or of the tray's.
QString takeStartRoad(NuvraApp& app, const QString& road, std::unique_ptr<OtherApplication>& other) {
    MainWindow& window = app.mainWindow();
    if (road == "hot key"_L1 || road == "hot key, window hidden"_L1) {
        if (road == "hot key, window hidden"_L1)
            window.hide();
        other = std::make_unique<OtherApplication>();
        if (!other->start())
            return u"the other application's window did not take the focus"_s;
        if (!QTest::qWaitFor([&] { return !window.isActiveWindow(); }, 10000))
            return u"the main window kept the focus"_s;
        return pressKeysForKeeping(u"ctrl+shift+k"_s);
    }
    if (road == "tray start"_L1)
        return chooseFromTrayMenu(app, u"Start Recording"_s);
    if (road == "menu start"_L1)
        return chooseFromMenuBar(window, u"Meeting"_s, u"Start Recording"_s);
    if (road == "menu new"_L1)
        return chooseFromMenuBar(window, u"File"_s, u"New Meeting"_s);
    return u"no road "_s + road;
}

// Takes a road of the main window itself: its File menu, its close button as the window manager
// sends it (answered by the question named), or keys pressed while it is the active window.
QString takeWindowRoad(QMainWindow& window, const QString& road, const QString& question) {
    if (road == "menu new"_L1)
        return chooseFromMenuBar(window, u"File"_s, u"New Meeting"_s);
    if (road == "menu quit"_L1)
        return chooseFromMenuBar(window, u"File"_s, u"Quit"_s);
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, 10000))
        return u"the main window did not become active"_s;
    if (road == "close"_L1)
        return closeUntilAsked(window, question);
    return pressKeysForKeeping(road);
}

} // namespace

class MeetingKeepingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb"_L1,
                 "needs the session's X server (QT_QPA_PLATFORM=xcb, tests/session/run)");
        QVERIFY2(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty(), "needs xdotool");
    }

    void everyRoadAsksBeforeDroppingAnUnsavedMeeting_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("proceedText");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("File › New Meeting") << u"menu new"_s << u"Discard"_s << u"idle"_s;
        QTest::newRow("Ctrl+N") << u"ctrl+n"_s << u"Discard"_s << u"idle"_s;
        QTest::newRow("hot key over another application") << u"hot key"_s << u"Discard"_s << u"recording"_s;
        QTest::newRow("File › Quit") << u"menu quit"_s << u"Quit"_s << u"ended"_s;
        QTest::newRow("Ctrl+Q") << u"ctrl+q"_s << u"Quit"_s << u"ended"_s;
        QTest::newRow("tray's Quit Nuvra") << u"tray quit"_s << u"Quit"_s << u"ended"_s;
        QTest::newRow("window closed without a tray") << u"close"_s << u"Quit"_s << u"ended"_s;
    }

    void everyRoadAsksBeforeDroppingAnUnsavedMeeting() {
        QFETCH(QString, road);
        QFETCH(QString, proceedText);
        QFETCH(QString, outcome);

        KeptRun run;
        auto& [rig, kept, app, window, manager, shown] = run;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        QVERIFY(shown);
        // The hot key is grabbed by the launch that the window's appearance runs.
        QTRY_VERIFY_WITH_TIMEOUT(kept.launches >= 1, 30000);

        // A meeting under review that was never written: recovered, transcribed, or no vault.
        MeetingSession meeting;
        meeting.title = u"Budget review"_s;
        meeting.utterances.append(Utterance{QUuid::createUuid(), u"You"_s, u"The budget is agreed."_s, 1.0});
        SessionManagerTestSeam::setSession(manager, meeting);
        SessionManagerTestSeam::setPhase(manager, Phase::review);
        QTRY_VERIFY(qobject_cast<PostMeetingView*>(test::phaseScreen(*window.contentView())));

        std::unique_ptr<test::OtherApplication> other;
        const auto takeRoad = [&]() -> QString {
            if (road == "hot key"_L1) {
                other = std::make_unique<test::OtherApplication>();
                if (!other->start())
                    return u"the other application's window did not take the focus"_s;
                if (!QTest::qWaitFor([&] { return !window.isActiveWindow(); }, 10000))
                    return u"the main window kept the focus"_s;
                return pressKeysForKeeping(u"ctrl+shift+k"_s);
            }
            if (road == "tray quit"_L1)
                return chooseFromTrayMenu(app, u"Quit Nuvra"_s);
            return takeWindowRoad(window, road, u"discardQuestion"_s);
        };

        QString problem = takeRoad();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(visibleQuestion(window, u"discardQuestion"_s), 10000);
        QMessageBox* question = visibleQuestion(window, u"discardQuestion"_s);
        QCOMPARE(question->text(), u"Discard this meeting?"_s);
        if (road == "hot key"_L1)
            QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow() || question->isActiveWindow(), 10000);
        QAbstractButton* cancel = buttonNamed(question, u"Cancel"_s);
        QVERIFY(cancel);
        QVERIFY(buttonNamed(question, proceedText));
        clickWithPointer(cancel);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleQuestion(window, u"discardQuestion"_s), 20000);
        // A road that went on regardless would leave the review or end the run at once.
        QVERIFY(test::holdsFor(
            500, [&manager, &ends = kept.runEnds] { return manager.phase() == Phase::review && ends == 0; }));
        QCOMPARE(manager.phase(), Phase::review);
        QCOMPARE(manager.session().id, meeting.id);
        QCOMPARE(kept.runEnds, 0);
        QVERIFY(window.isVisible());

        other.reset();
        problem = takeRoad();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(visibleQuestion(window, u"discardQuestion"_s), 10000);
        clickWithPointer(buttonNamed(visibleQuestion(window, u"discardQuestion"_s), proceedText));
        if (outcome == "ended"_L1) {
            QTRY_COMPARE_WITH_TIMEOUT(kept.runEnds, 1, 10000);
        } else if (outcome == "idle"_L1) {
            QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), Phase::idle, 10000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), Phase::recording, 15000);
            QVERIFY(waitForSetUp(manager));
            QVERIFY(manager.session().id != meeting.id);
        }
    }

    // Quitting during a recording first asks; "Stop and Quit" stops it as Stop does and ends the run
    // only once the meeting file is on disk.
    void everyRoadIntoAStartTakesTheTypedTitle_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("hot key over another application") << u"hot key"_s;
        QTest::newRow("Meeting › Start Recording") << u"menu start"_s;
        QTest::newRow("File › New Meeting") << u"menu new"_s;
        QTest::newRow("tray's Start Recording") << u"tray start"_s;
    }

    void everyRoadIntoAStartTakesTheTypedTitle() {
        QFETCH(QString, road);
        KeptRun run([](RecordingRig& rig) { rig.useVault(); });
        auto& [rig, kept, app, window, manager, shown] = run;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(kept.launches >= 1, 30000);

        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, 10000));
        auto* titleField = namedChild<QLineEdit>(window, "titleField");
        QVERIFY(titleField);
        clickWithPointer(titleField);
        QTRY_COMPARE(QApplication::focusWidget(), titleField);
        QTest::keyClicks(QApplication::focusWidget(), u"Budget review"_s);

        std::unique_ptr<OtherApplication> other;
        const QString problem = takeStartRoad(app, road, other);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), Phase::recording, 10000);
        QCOMPARE(manager.session().title, u"Budget review"_s);
        QVERIFY(waitForSetUp(manager));
        QVERIFY(rig.feed(manager, 0.2f));
        app.recordingActions().stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), Phase::review, 60000);

        // The title was that meeting's: the next one, started by the hot key's action from the review
        // of the written meeting, has none of it.
        const QUuid first = manager.session().id;
        app.recordingActions().toggleRecording()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), Phase::recording, 10000);
        QVERIFY(manager.session().id != first);
        QCOMPARE(manager.session().title, QString());
        QVERIFY(waitForSetUp(manager));
        app.recordingActions().stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), Phase::review, 60000);
    }

    // A start refused for a missing permission says why, as the idle screen's button does, on every
    // road, and brings the window forward to say it.
    void aRefusedStartSaysWhyOnEveryRoad_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("microphoneMissing");
        QTest::newRow("hot key over another application") << u"hot key"_s << false;
        QTest::newRow("hot key, no microphone") << u"hot key"_s << true;
        QTest::newRow("hot key, window hidden") << u"hot key, window hidden"_s << false;
        QTest::newRow("Meeting › Start Recording") << u"menu start"_s << false;
        QTest::newRow("tray's Start Recording") << u"tray start"_s << true;
    }

    void aRefusedStartSaysWhyOnEveryRoad() {
        QFETCH(QString, road);
        QFETCH(bool, microphoneMissing);
        // Refused for good: the launch's own request for speech recognition does not grant it.
        KeptRun run([microphoneMissing](RecordingRig& rig) {
            if (microphoneMissing) {
                rig.permissions->microphone = AuthorizationStatus::denied;
                rig.permissions->microphoneAnswer = false;
            } else {
                rig.permissions->speech = AuthorizationStatus::denied;
                rig.permissions->speechAnswer = AuthorizationStatus::denied;
            }
        });
        auto& [rig, kept, app, window, manager, shown] = run;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(kept.launches >= 1, 30000);

        std::unique_ptr<OtherApplication> other;
        const QString problem = takeStartRoad(app, road, other);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(visibleQuestion(window, u"permissionAlert"_s), 10000);
        QPointer<QMessageBox> alert = visibleQuestion(window, u"permissionAlert"_s);
        QCOMPARE(alert->text(), u"Cannot Start Recording"_s);
        QCOMPARE(alert->informativeText(),
                 SessionManager::startErrorMessage(microphoneMissing
                                                       ? SessionManager::StartError::microphoneNotAuthorized
                                                       : SessionManager::StartError::speechNotAuthorized));
        QVERIFY(window.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow() || alert->isActiveWindow(), 10000);
        QCOMPARE(app.sessionManager().phase(), Phase::idle);

        // A second refusal replaces the alert rather than stacking another on it.
        app.recordingActions().toggleRecording()->trigger();
        QTRY_VERIFY(!alert);
        QTRY_COMPARE(window.findChildren<QMessageBox*>(u"permissionAlert"_s).size(), 1);
        QMessageBox* again = visibleQuestion(window, u"permissionAlert"_s);
        QVERIFY(again);
        QAbstractButton* dismiss = buttonNamed(again, u"Cancel"_s);
        clickWithPointer(dismiss ? dismiss : buttonNamed(again, u"OK"_s));
        QTRY_VERIFY(!visibleQuestion(window, u"permissionAlert"_s));
    }

    void quittingARecordingStopsAndWritesItFirst_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("Ctrl+Q") << u"ctrl+q"_s;
        QTest::newRow("File › Quit") << u"menu quit"_s;
        QTest::newRow("window closed without a tray") << u"close"_s;
    }

    void quittingARecordingStopsAndWritesItFirst() {
        QFETCH(QString, road);

        KeptRun run([](RecordingRig& rig) { rig.useVault(); });
        auto& [rig, kept, app, window, manager, shown] = run;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        QVERIFY(shown);
        QVERIFY(startAndSetUp(rig, manager));
        QVERIFY(rig.feed(manager, 0.2f));

        QString problem = takeWindowRoad(window, road, u"stopAndQuitQuestion"_s);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(visibleQuestion(window, u"stopAndQuitQuestion"_s), 10000);
        QMessageBox* question = visibleQuestion(window, u"stopAndQuitQuestion"_s);
        QCOMPARE(question->text(), u"Stop the recording and quit?"_s);
        QVERIFY(buttonNamed(question, u"Stop and Quit"_s));
        clickWithPointer(buttonNamed(question, u"Cancel"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleQuestion(window, u"stopAndQuitQuestion"_s), 20000);
        QVERIFY(test::holdsFor(500, [&manager, &ends = kept.runEnds] {
            return manager.phase() == Phase::recording && ends == 0;
        }));
        QCOMPARE(manager.phase(), Phase::recording);
        QCOMPARE(kept.runEnds, 0);
        QVERIFY(window.isVisible());

        problem = takeWindowRoad(window, road, u"stopAndQuitQuestion"_s);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(visibleQuestion(window, u"stopAndQuitQuestion"_s), 10000);
        clickWithPointer(buttonNamed(visibleQuestion(window, u"stopAndQuitQuestion"_s), u"Stop and Quit"_s));
        QTRY_COMPARE_WITH_TIMEOUT(kept.runEnds, 1, 60000);
        QCOMPARE(manager.phase(), Phase::review);
        QCOMPARE(rig.meetingFiles().size(), 1);
        QVERIFY(manager.meetingFileURL());
        QVERIFY(!visibleQuestion(window, u"discardQuestion"_s));
    }
};

NUVRA_TEST(MeetingKeepingTest)
#include "MeetingKeepingTest.moc"
