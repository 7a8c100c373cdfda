// The single windows: each exists at most once, opens where and as large as it should, and cannot be
// made smaller than its content allows.
#include "RecordingTestKit.h"
#include "TestRunner.h"

#include "app/HotkeyManager.h"
#include "app/SceneWindows.h"
#include "engine/AudioSystem.h"
#include "library/MeetingHistoryView.h"
#include "library/MeetingSearchService.h"
#include "panels/CompactView.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "settings/SettingsView.h"
#include "ui/AppNotifications.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace nuvra;
using namespace nuvra::test;

namespace {

int topLevelsNamed(const QString& identifier) {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == identifier)
            ++count;
    return count;
}

struct Fixture {
    RecordingRig rig;
    ManagerHandle manager;
    AppNotifications notifications;
    std::unique_ptr<OAuthService> oauth;
    CalendarService calendar;
    HotkeyManager hotkeys;
    MeetingSearchService library;
    std::unique_ptr<SceneWindows> windows;

    Fixture() {
        manager = rig.makeManager();
        oauth = std::make_unique<OAuthService>(rig.settings->keychain());
        windows = std::make_unique<SceneWindows>(*manager, library,
                                                 SettingsDependencies{*rig.settings, notifications, *oauth,
                                                                      calendar, hotkeys,
                                                                      AudioSystem::microphone()});
    }
};

} // namespace

class SceneWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openingTwiceKeepsOneWindow_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("title");
        QTest::newRow("compact") << SceneWindows::compactID << QStringLiteral("Compact View");
        QTest::newRow("meeting-history")
            << SceneWindows::meetingHistoryID << QStringLiteral("Meeting History");
        QTest::newRow("settings") << SceneWindows::settingsID << QStringLiteral("Settings");
    }

    void openingTwiceKeepsOneWindow() {
        QFETCH(QString, identifier);
        QFETCH(QString, title);
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QVERIFY(!fixture.windows->window(identifier));

        fixture.windows->open(identifier);
        QPointer<QWidget> first = fixture.windows->window(identifier);
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QVERIFY(first->isWindow());
        QCOMPARE(first->windowTitle(), title);

        // Hidden behind others or minimised, it is brought back, not made again.
        first->showMinimized();
        fixture.windows->open(identifier);
        QCOMPARE(fixture.windows->window(identifier), first.data());
        QVERIFY(first->isVisible());
        QVERIFY(!first->isMinimized());
        QCOMPARE(topLevelsNamed(identifier), 1);

        // A maximised window comes back from the taskbar maximised.
        first->showMaximized();
        first->showMinimized();
        QVERIFY(first->isMinimized());
        fixture.windows->open(identifier);
        QVERIFY(!first->isMinimized());
        QVERIFY(first->isMaximized());
        QCOMPARE(topLevelsNamed(identifier), 1);

        // Closing lets it go; the next opening makes it afresh.
        first->close();
        QTRY_VERIFY(first.isNull());
        QVERIFY(!fixture.windows->window(identifier));
        fixture.windows->open(identifier);
        QVERIFY(fixture.windows->window(identifier));
        QCOMPARE(topLevelsNamed(identifier), 1);
    }

    void eachWindowHostsItsView() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        for (const QString& identifier :
             {SceneWindows::compactID, SceneWindows::meetingHistoryID, SceneWindows::settingsID})
            fixture.windows->open(identifier);
        QVERIFY(fixture.windows->window(SceneWindows::compactID)->findChild<CompactView*>());
        QVERIFY(fixture.windows->window(SceneWindows::meetingHistoryID)->findChild<MeetingHistoryView*>());
        QVERIFY(fixture.windows->window(SceneWindows::settingsID)->findChild<SettingsView*>());
        QCOMPARE(topLevelsNamed(SceneWindows::compactID), 1);
        QCOMPARE(topLevelsNamed(SceneWindows::meetingHistoryID), 1);
        QCOMPARE(topLevelsNamed(SceneWindows::settingsID), 1);
    }

    void meetingHistoryOpensAtTheRightEdge() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.windows->open(SceneWindows::meetingHistoryID);
        QWidget* window = fixture.windows->window(SceneWindows::meetingHistoryID);
        QCOMPARE(window->minimumSize(), QSize(280, 400));
        QCOMPARE(window->size(), QSize(300, 500));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->frameGeometry().right(), screen.right());
        QVERIFY(qAbs(window->frameGeometry().center().y() - screen.center().y()) <= 1);

        window->resize(100, 100);
        QCOMPARE(window->size(), QSize(280, 400));
    }

    void compactHasNoTitleBarAndOpensTopRight() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.windows->open(SceneWindows::compactID);
        QWidget* window = fixture.windows->window(SceneWindows::compactID);
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!window->windowFlags().testFlag(Qt::Tool));

        // Placed at its opening size; a smaller one is the user's to choose afterwards.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->frameGeometry().right(), screen.right());
        QCOMPARE(window->frameGeometry().top(), screen.top());

        const QWidget* content = window->findChild<CompactView*>();
        const QSize contentMinimum = content->minimumSizeHint().expandedTo(content->minimumSize());
        QVERIFY(window->minimumSize().width() >= contentMinimum.width());
        QVERIFY(window->minimumSize().height() >= contentMinimum.height());
        window->resize(10, 10);
        QVERIFY(window->width() >= contentMinimum.width());
        QVERIFY(window->height() >= contentMinimum.height());
    }

    // The compact window brings the main window forward when it is closed, but not when its owner
    // takes it down with the application.
    void closingTheCompactWindowShowsTheMainWindow() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        int shown = 0;
        fixture.windows->setShowMainWindow([&shown] { ++shown; });
        fixture.windows->open(SceneWindows::compactID);
        QPointer<QWidget> compact = fixture.windows->window(SceneWindows::compactID);
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        compact->close();
        QCOMPARE(shown, 1);
        QTRY_VERIFY(compact.isNull());
        fixture.windows->open(SceneWindows::compactID);
        fixture.windows.reset();
        QCOMPARE(shown, 1);
    }

    void unknownIdentifiersOpenNothing() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        const int before = QApplication::topLevelWidgets().size();
        QTest::ignoreMessage(QtWarningMsg, "[SceneWindows] No window with the identifier main");
        fixture.windows->open(QStringLiteral("main"));
        QCOMPARE(QApplication::topLevelWidgets().size(), before);
        QVERIFY(!fixture.windows->window(QStringLiteral("main")));
    }

    // The windows hold on to the session manager and the settings; they go with their owner.
    void windowsCloseWithTheirOwner() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.windows->open(SceneWindows::compactID);
        fixture.windows->open(SceneWindows::meetingHistoryID);
        QPointer<QWidget> compact = fixture.windows->window(SceneWindows::compactID);
        QPointer<QWidget> history = fixture.windows->window(SceneWindows::meetingHistoryID);
        fixture.windows.reset();
        QVERIFY(compact.isNull());
        QVERIFY(history.isNull());
    }
};

NUVRA_TEST(SceneWindowsTest)
#include "SceneWindowsTest.moc"
