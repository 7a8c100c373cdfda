// The main window around the meeting content: its sizes, title, menus, and what closing it does.
#include "ContentViewProbe.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "core/ConsentStore.h"
#include "library/MeetingSearchService.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/WindowDirectory.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Keys pressed as a person presses them: an X input event to whatever window is active.
QString pressOverSheet(const QString& keys) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    if (!xdotool.waitForFinished(10000))
        return QStringLiteral("xdotool did not finish: ") + xdotool.errorString();
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0)
        return QStringLiteral("xdotool failed: ") + QString::fromLocal8Bit(xdotool.readAllStandardError());
    return {};
}

struct Fixture {
    RecordingRig rig;
    ManagerHandle manager;
    AppNotifications notifications;
    OAuthService oauth{std::make_shared<MemoryKeychain>()};
    MeetingSearchService library;
    CalendarService calendar;
    std::unique_ptr<UpcomingMeetings> upcoming;
    WindowDirectory windows;
    std::unique_ptr<RecordingActions> recording;
    std::unique_ptr<MenuCommands> commands;
    std::unique_ptr<MainWindow> window;

    // Identifiers of the windows the directory made.
    QStringList opened;

    explicit Fixture(bool onboarded = true) {
        manager = rig.makeManager();
        // Nothing to present when the window appears: consent given (the rig's), onboarding done.
        rig.settings->setHasCompletedOnboarding(onboarded);
        for (const AppWindow kind : {AppWindow::compact, AppWindow::meetingHistory}) {
            windows.setMaker(kind, [this, kind]() -> QWidget* {
                opened.append(WindowDirectory::identifier(kind));
                auto* made = new QWidget;
                made->setAttribute(Qt::WA_DeleteOnClose);
                made->resize(200, 100);
                return made;
            });
        }
        recording = std::make_unique<RecordingActions>(*manager, *rig.settings, notifications);
        commands = std::make_unique<MenuCommands>(*recording, MenuCommands::Actions{});
        upcoming = std::make_unique<UpcomingMeetings>(calendar, *rig.settings);
        window =
            std::make_unique<MainWindow>(*manager, *rig.settings, library, *upcoming, notifications, oauth,
                                         nullptr, *commands, *recording, windows, rig.scope.defaults());
    }
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensAtItsSizeWithItsMenus() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        MainWindow& window = *fixture.window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Nuvra"));
        QCOMPARE(window.size(), QSize(900, 600));
        QCOMPARE(window.minimumSize(), QSize(700, 500));
        QVERIFY(window.contentView());
        QCOMPARE(window.centralWidget(), window.contentView());

        QStringList menus;
        for (QAction* action : window.menuBar()->actions())
            menus.append(action->text());
        QCOMPARE(menus, (QStringList{"File", "Meeting", "View", "Help"}));

        window.resize(300, 200);
        QCOMPARE(window.size(), QSize(700, 500));
    }

    // A sheet holds the window and its menu bar, yet the View menu's two windows open by their keys
    // while it is up, as Quit does: pressed on the X server while the sheet has the keyboard.
    void viewCommandsPassThroughASheet_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("window");
        for (const char* sheet : {"consent", "onboarding", "search"}) {
            QTest::addRow("%s, Meeting History", sheet)
                << QString::fromLatin1(sheet) << QStringLiteral("ctrl+shift+h")
                << QStringLiteral("meeting-history");
            QTest::addRow("%s, compact window", sheet)
                << QString::fromLatin1(sheet) << QStringLiteral("ctrl+shift+m") << QStringLiteral("compact");
        }
    }

    void viewCommandsPassThroughASheet() {
        QFETCH(QString, sheet);
        QFETCH(QString, keys);
        QFETCH(QString, window);
        Fixture fixture(sheet != QLatin1String("onboarding"));
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        if (sheet == QLatin1String("consent"))
            fixture.rig.scope.defaults().remove(ConsentKeys::recordingConsentAcknowledged);
        MainWindow& main = *fixture.window;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        if (sheet == QLatin1String("search")) {
            QTRY_VERIFY(!main.contentView()->showOnboarding());
            fixture.notifications.post(AppNotifications::openMeetingSearchName);
        }
        QTRY_VERIFY(test::presentedSheet(*main.contentView()));
        QDialog* shown = test::presentedSheet(*main.contentView());
        // The compact window is there to open while a meeting is recorded; the sheet stays up.
        if (window == QLatin1String("compact"))
            SessionManagerTestSeam::setPhase(*fixture.manager, SessionManager::Phase::recording);
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown, 10000));

        const QString problem = pressOverSheet(keys);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.opened, QStringList{window}, 5000);
        QCOMPARE(test::presentedSheet(*main.contentView()), shown);
    }

    void closingWithATrayOnlyHides() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        MainWindow& window = *fixture.window;
        QSignalSpy appeared(&window, &MainWindow::appeared);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(appeared.count(), 1);

        window.setKeepsRunningInTray(true);
        QVERIFY(!window.close());
        QVERIFY(window.isHidden());

        // Back from the tray, it appears again.
        window.show();
        QCOMPARE(appeared.count(), 2);

        window.setKeepsRunningInTray(false);
        QVERIFY(window.close());
        QVERIFY(window.isHidden());
    }
};

NUVRA_TEST(MainWindowTest)
#include "MainWindowTest.moc"
