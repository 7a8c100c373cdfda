// The single windows: each exists at most once, opens where and as large as it should, and cannot be
// made smaller than its content allows.
#include "SceneRig.h"
#include "TestRunner.h"

#include "library/MeetingHistoryView.h"
#include "panels/CompactView.h"
#include "settings/SettingsView.h"
#include "ui/WindowDirectory.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Hidden widgets are counted too, since topLevelWidgets() lists them whether shown or not, so a
// second window left behind out of sight would still raise the count above 1.
int topLevelsNamed(AppWindow window) {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == WindowDirectory::identifier(window))
            ++count;
    return count;
}

using Fixture = SceneRig;

} // namespace

// Tests on the rig build their own one and first check that it reports no problem, so windows
// opened in one test do not carry over into the next.
class SceneWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openingTwiceKeepsOneWindow_data() {
        QTest::addColumn<AppWindow>("identifier");
        QTest::addColumn<QString>("title");
        QTest::newRow("compact") << AppWindow::compact << QStringLiteral("Compact View");
        QTest::newRow("meeting-history") << AppWindow::meetingHistory << QStringLiteral("Meeting History");
        QTest::newRow("settings") << AppWindow::settings << QStringLiteral("Settings");
    }

    void openingTwiceKeepsOneWindow() {
        QFETCH(AppWindow, identifier);
        QFETCH(QString, title);
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QVERIFY(!fixture.windows->window(identifier));
        QVERIFY(!fixture.windows->isOpen(identifier));
        // Attached before the first opening, so the count runs over the whole life of the window:
        // 1 after it opens and 2 after it closes. Minimising and restoring in between must add
        // nothing.
        QSignalSpy openChanged(fixture.windows, &WindowDirectory::openChanged);

        fixture.windows->open(identifier);
        // The guarded pointer turns null when the widget is destroyed, which is how the deletion
        // is noticed further down.
        QPointer<QWidget> first = fixture.windows->window(identifier);
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QVERIFY(fixture.windows->isOpen(identifier));
        QCOMPARE(openChanged.count(), 1);
        QCOMPARE(openChanged.first().first().value<AppWindow>(), identifier);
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
        // showMinimized() adds the minimised state and leaves the maximised one set, so the
        // reopening must clear only the minimised flag; a plain showNormal() would lose both.
        first->showMinimized();
        QVERIFY(first->isMinimized());
        fixture.windows->open(identifier);
        QVERIFY(!first->isMinimized());
        QVERIFY(first->isMaximized());
        QCOMPARE(topLevelsNamed(identifier), 1);

        // Closing lets it go; the next opening makes it afresh.
        first->close();
        // The wait keeps the event loop turning, so a deletion put off until after close() has
        // returned can still happen.
        QTRY_VERIFY(first.isNull());
        QVERIFY(!fixture.windows->window(identifier));
        QVERIFY(!fixture.windows->isOpen(identifier));
        QTRY_COMPARE(openChanged.count(), 2);
        fixture.windows->open(identifier);
        QVERIFY(fixture.windows->window(identifier));
        QCOMPARE(topLevelsNamed(identifier), 1);
    }

    void eachWindowHostsItsView() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        // All three stay open together, so the counts below also show that opening one neither
        // replaces nor duplicates another.
        for (const AppWindow window : {AppWindow::compact, AppWindow::meetingHistory, AppWindow::settings})
            fixture.windows->open(window);
        QVERIFY(fixture.windows->window(AppWindow::compact)->findChild<CompactView*>());
        QVERIFY(fixture.windows->window(AppWindow::meetingHistory)->findChild<MeetingHistoryView*>());
        QVERIFY(fixture.windows->window(AppWindow::settings)->findChild<SettingsView*>());
        QCOMPARE(topLevelsNamed(AppWindow::compact), 1);
        QCOMPARE(topLevelsNamed(AppWindow::meetingHistory), 1);
        QCOMPARE(topLevelsNamed(AppWindow::settings), 1);
    }

    void meetingHistoryOpensAtTheRightEdge() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.windows->open(AppWindow::meetingHistory);
        QWidget* window = fixture.windows->window(AppWindow::meetingHistory);
        QCOMPARE(window->minimumSize(), QSize(280, 400));
        QCOMPARE(window->size(), QSize(300, 500));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() is left + width - 1 on both sides of the comparison: on a screen 1920
        // wide starting at 0, a frame 300 wide placed at 1620 ends at 1919, as the screen does.
        QCOMPARE(window->frameGeometry().right(), screen.right());
        // Centres are whole numbers, so halving an odd height may shift one by a pixel.
        QVERIFY(qAbs(window->frameGeometry().center().y() - screen.center().y()) <= 1);

        // The request lies below the minimum in both directions, so each is raised to its own
        // limit.
        window->resize(100, 100);
        QCOMPARE(window->size(), QSize(280, 400));
    }

    void compactHasNoTitleBarAndOpensTopRight() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.windows->open(AppWindow::compact);
        QWidget* window = fixture.windows->window(AppWindow::compact);
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        // Qt::Tool is made of several bits and testFlag() asks for all of them, so a window that
        // shares only some would still pass.
        QVERIFY(!window->windowFlags().testFlag(Qt::Tool));

        // Placed at its opening size; a smaller one is the user's to choose afterwards.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->frameGeometry().right(), screen.right());
        QCOMPARE(window->frameGeometry().top(), screen.top());

        const QWidget* content = window->findChild<CompactView*>();
        // Takes the larger value in each direction: a hint of 200x80 with a set minimum of 180x100
        // gives 200x100. An invalid hint of -1 gives way to the set minimum.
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
        fixture.scene->setShowMainWindow([&shown] { ++shown; });
        fixture.windows->open(AppWindow::compact);
        QPointer<QWidget> compact = fixture.windows->window(AppWindow::compact);
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        compact->close();
        // Compared without waiting, so the main window must be asked for during close() itself,
        // before the deletion awaited on the next line.
        QCOMPARE(shown, 1);
        QTRY_VERIFY(compact.isNull());
        fixture.windows->open(AppWindow::compact);
        fixture.scene.reset();
        // The second compact window was still open when the scene went, yet the count stays at the
        // 1 from the user's close.
        QCOMPARE(shown, 1);
    }

    // Covers two ways of having no window, on a bare directory without the rig: compact has no
    // maker registered, and the maker for settings returns null. Both must end in a warning, with
    // nothing created and nothing recorded as open.
    void aWindowWithoutAMakerOpensNothing() {
        WindowDirectory windows;
        windows.setMaker(AppWindow::settings, [] { return nullptr; });
        const int before = QApplication::topLevelWidgets().size();
        // Has to come before the opening it belongs to; Qt Test also fails the test if the
        // announced warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, "[WindowDirectory] No window is made for compact");
        windows.open(AppWindow::compact);
        QTest::ignoreMessage(QtWarningMsg, "[WindowDirectory] No window is made for settings");
        windows.open(AppWindow::settings);
        QCOMPARE(QApplication::topLevelWidgets().size(), before);
        QVERIFY(!windows.window(AppWindow::compact));
        QVERIFY(!windows.isOpen(AppWindow::settings));
    }

    // The windows hold on to the session manager and the settings; they go with their owner.
    void windowsCloseWithTheirOwner() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.windows->open(AppWindow::compact);
        fixture.windows->open(AppWindow::meetingHistory);
        QPointer<QWidget> compact = fixture.windows->window(AppWindow::compact);
        QPointer<QWidget> history = fixture.windows->window(AppWindow::meetingHistory);
        // The checks after this do not wait, so the windows must be destroyed by the time reset()
        // returns, not by a later turn of the event loop. The directory goes with the scene, so
        // from here on only the guarded pointers may be used, not fixture.windows.
        fixture.scene.reset();
        QVERIFY(compact.isNull());
        QVERIFY(history.isNull());
    }
};

NUVRA_TEST(SceneWindowsTest)
#include "SceneWindowsTest.moc"
