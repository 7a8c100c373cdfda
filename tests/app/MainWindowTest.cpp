// The main window around the meeting content: its sizes, title, menus, and what closing it does.
#include "RecordingTestKit.h"
#include "TestRunner.h"

#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "library/MeetingSearchService.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/WindowDirectory.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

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

    Fixture() {
        manager = rig.makeManager();
        // Nothing to present when the window appears: consent given (the rig's), onboarding done.
        rig.settings->setHasCompletedOnboarding(true);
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
