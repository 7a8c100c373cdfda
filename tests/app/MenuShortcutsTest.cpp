// The menu commands' shortcuts pressed on the session's X server with xdotool, through the real
// keyboard map: Ctrl+? is typed as Ctrl+Shift+/ on a US keyboard, Ctrl+, is a comma.
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "XServerInput.h"

#include "app/MenuCommands.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

// Sends real key presses to a window holding the menus and checks which command each one reaches.
// Every row builds a manager, recording actions and menu commands of its own. Callbacks,
// notifications and a phase change all write a name into one list, which is compared with the
// row's expected command. The window must be active before the keys are sent, because xdotool's
// input goes through the X server and not straight to the widget.
class MenuShortcutsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Other platforms, such as offscreen, do not receive keys from an X server, so the run
        // stops here with the reason and not with a timeout in each row.
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "needs the session's X server (QT_QPA_PLATFORM=xcb, tests/session/run)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "needs xdotool");
    }

    void shortcutsReachTheirCommands_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("command");
        QTest::newRow("Ctrl+N") << QStringLiteral("ctrl+n") << QStringLiteral("new meeting");
        QTest::newRow("Ctrl+Shift+F") << QStringLiteral("ctrl+shift+f") << QStringLiteral("search");
        QTest::newRow("Ctrl+Shift+H") << QStringLiteral("ctrl+shift+h") << QStringLiteral("history");
        // Names the physical keys, since the shortcut is set for the character "?", which needs
        // Shift on a US keyboard.
        QTest::newRow("Ctrl+? as Ctrl+Shift+/")
            << QStringLiteral("ctrl+shift+slash") << QStringLiteral("help");
        QTest::newRow("Ctrl+,") << QStringLiteral("ctrl+comma") << QStringLiteral("settings");
        QTest::newRow("Ctrl+Q") << QStringLiteral("ctrl+q") << QStringLiteral("quit");
    }

    void shortcutsReachTheirCommands() {
        QFETCH(QString, keys);
        QFETCH(QString, command);

        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        ManagerHandle manager = rig.makeManager();
        AppNotifications notifications;
        QStringList called;
        MenuCommands::Actions actions;
        actions.openHelp = [&] { called.append(QStringLiteral("help")); };
        actions.openSettings = [&] { called.append(QStringLiteral("settings")); };
        actions.quit = [&] { called.append(QStringLiteral("quit")); };
        RecordingActions recording(*manager, *rig.settings, notifications);
        MenuCommands commands(recording, std::move(actions));
        connect(&notifications, &AppNotifications::openMeetingSearch, this,
                [&] { called.append(QStringLiteral("search")); });
        connect(&notifications, &AppNotifications::openMeetingHistory, this,
                [&] { called.append(QStringLiteral("history")); });
        // In the review "New Meeting" leaves the meeting for the idle screen: visible, and nothing
        // starts. Searching needs the idle screen.
        if (command == QLatin1String("new meeting"))
            SessionManagerTestSeam::setPhase(*manager, Phase::review);
        // New Meeting has no callback or notification to listen to, so its arrival is read from
        // the change of phase to idle.
        connect(manager.get(), &SessionManager::phaseChanged, this, [&] {
            if (manager->phase() == Phase::idle)
                called.append(QStringLiteral("new meeting"));
        });

        QMainWindow window;
        commands.populate(window.menuBar());
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, 10000));

        const QString problem = xserver::pressKeys(keys);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The key arrives through the event loop, so the list is polled for up to five seconds.
        // Comparing the whole list means that a wrong command arriving first fails the row.
        QTRY_COMPARE_WITH_TIMEOUT(called, QStringList{command}, 5000);
    }
};

NUVRA_TEST(MenuShortcutsTest)
#include "MenuShortcutsTest.moc"
