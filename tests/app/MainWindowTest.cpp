// The main window around the meeting content: its sizes, title, menus, and what closing it does.
#include "ContentViewProbe.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "XServerInput.h"

#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "core/ConsentStore.h"
#include "library/MeetingSearchService.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"
#include "ui/NuvraTheme.h"
#include "ui/RecordingActions.h"
#include "ui/WindowDirectory.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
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

// Opens the sheet named ("consent", "onboarding", "search") over the shown main window and gives it
// the keyboard; null when it does not come.
QDialog* openSheet(Fixture& fixture, const QString& sheet) {
    if (sheet == QLatin1String("consent"))
        fixture.rig.scope.defaults().remove(ConsentKeys::recordingConsentAcknowledged);
    MainWindow& main = *fixture.window;
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return nullptr;
    if (sheet == QLatin1String("search")) {
        if (!QTest::qWaitFor([&main] { return !main.contentView()->showOnboarding(); }))
            return nullptr;
        fixture.notifications.post(AppNotifications::openMeetingSearchName);
    }
    if (!QTest::qWaitFor([&main] { return test::presentedSheet(*main.contentView()) != nullptr; }))
        return nullptr;
    QDialog* shown = test::presentedSheet(*main.contentView());
    shown->activateWindow();
    return QTest::qWaitForWindowActive(shown, 10000) ? shown : nullptr;
}

// Counts the events of one type that reach a widget.
class EventCounter : public QObject {
public:
    EventCounter(QWidget* widget, QEvent::Type type, int& count)
        : m_type(type)
        , m_count(count) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            ++m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int& m_count;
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

    // A sheet holds the window's content, not its menu bar: the View menu's two windows open
    // while it is up with the pointer, the menu bar's View title and then the item clicked, and by
    // their keys pressed while the sheet has the keyboard, as Quit does. The sheet stays up.
    void viewCommandsPassThroughASheet_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("window");
        for (const char* sheet : {"consent", "onboarding", "search"}) {
            for (const char* road : {"pointer", "keys"}) {
                QTest::addRow("%s, Meeting History by the %s", sheet, road)
                    << QString::fromLatin1(sheet) << QString::fromLatin1(road)
                    << QStringLiteral("meeting-history");
                QTest::addRow("%s, compact window by the %s", sheet, road)
                    << QString::fromLatin1(sheet) << QString::fromLatin1(road) << QStringLiteral("compact");
            }
        }
    }

    void viewCommandsPassThroughASheet() {
        QFETCH(QString, sheet);
        QFETCH(QString, road);
        QFETCH(QString, window);
        Fixture fixture(sheet != QLatin1String("onboarding"));
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QDialog* shown = openSheet(fixture, sheet);
        QVERIFY(shown);
        // The compact window is there to open while a meeting is recorded; the sheet stays up.
        if (window == QLatin1String("compact"))
            SessionManagerTestSeam::setPhase(*fixture.manager, SessionManager::Phase::recording);
        MainWindow& main = *fixture.window;

        if (road == QLatin1String("keys")) {
            const QString problem =
                xserver::pressKeys(window == QLatin1String("compact") ? QStringLiteral("ctrl+shift+m")
                                                                      : QStringLiteral("ctrl+shift+h"));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        } else {
            QMenuBar* bar = main.menuBar();
            QAction* viewTitle = nullptr;
            for (QAction* action : bar->actions())
                if (action->text() == QLatin1String("View"))
                    viewTitle = action;
            QVERIFY(viewTitle && viewTitle->menu());
            QMenu* view = viewTitle->menu();
            // The title is clear of the sheet, as a person sees it.
            const QRect title(bar->mapToGlobal(bar->actionGeometry(viewTitle).topLeft()),
                              bar->actionGeometry(viewTitle).size());
            QVERIFY(!shown->frameGeometry().intersects(title));
            QString problem = xserver::movePointer(title.center());
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY2(QTest::qWaitFor([bar] { return bar->underMouse(); }, 5000),
                     "The menu bar does not take the pointer while the sheet is up.");
            problem = xserver::click();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QTRY_VERIFY2_WITH_TIMEOUT(view->isVisible(), "The View menu did not open.", 5000);

            QAction* item = nullptr;
            for (QAction* action : view->actions())
                if (action->text() == (window == QLatin1String("compact") ? QLatin1String("Show Compact View")
                                                                          : QLatin1String("Meeting History")))
                    item = action;
            QVERIFY(item);
            QTRY_VERIFY(item->isEnabled());
            problem = xserver::movePointer(view->mapToGlobal(view->actionGeometry(item).center()));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QTRY_COMPARE_WITH_TIMEOUT(view->activeAction(), item, 5000);
            problem = xserver::click();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        QTRY_COMPARE_WITH_TIMEOUT(fixture.opened, QStringList{window}, 5000);
        QCOMPARE(test::presentedSheet(*main.contentView()), shown);
    }

    // While a sheet is up, the window's content takes nothing from the user: a click with the
    // pointer beside the sheet lands nowhere, and once the window is made active again the sheet
    // has the keyboard back, so typed keys reach the sheet and not the content. The sheet sits over
    // the content, clear of the menu bar, light and dark.
    void theContentStaysHeldUnderASheet_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("dark");
        for (const char* sheet : {"consent", "onboarding", "search"}) {
            QTest::addRow("%s, light", sheet) << QString::fromLatin1(sheet) << false;
            QTest::addRow("%s, dark", sheet) << QString::fromLatin1(sheet) << true;
        }
    }

    void theContentStaysHeldUnderASheet() {
        QFETCH(QString, sheet);
        QFETCH(bool, dark);
        const auto restore = qScopeGuard([] { QApplication::setPalette(NuvraTheme::lightPalette()); });
        QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
        Fixture fixture(sheet != QLatin1String("onboarding"));
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QDialog* shown = openSheet(fixture, sheet);
        QVERIFY(shown);
        MainWindow& main = *fixture.window;
        QWidget* content = main.contentView();
        const QRect bar(main.menuBar()->mapToGlobal(QPoint()), main.menuBar()->size());
        QVERIFY(!shown->frameGeometry().intersects(bar));

        // The left edge of the content, beside the sheet.
        const QPoint beside = content->mapToGlobal(QPoint(8, content->height() / 2));
        QVERIFY(!shown->frameGeometry().contains(beside));
        QWidget* under = QApplication::widgetAt(beside);
        QVERIFY(under && content->isAncestorOf(under));
        int pressed = 0;
        EventCounter counter(under, QEvent::MouseButtonPress, pressed);
        QString problem = xserver::movePointer(beside);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        problem = xserver::click();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // The window made active again, as a click on it makes it under a window manager.
        main.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), shown, 5000);
        QCOMPARE(pressed, 0);
        QCOMPARE(test::presentedSheet(*main.contentView()), shown);

        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        const QRect whole = main.frameGeometry().united(shown->frameGeometry());
        QVERIFY(main.screen()
                    ->grabWindow(0, whole.x(), whole.y(), whole.width(), whole.height())
                    .save(folder + QStringLiteral("/main-window-%1-sheet-%2.png")
                                       .arg(sheet, dark ? QStringLiteral("dark") : QStringLiteral("light")),
                          "PNG"));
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
