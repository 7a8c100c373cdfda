// The recording's controls in every place that offers them are one: the control bar's buttons, the
// compact window's and the menus' items act through the same shared actions, and the compact window
// the bar opens is the window directory's, whichever road closes it. Driven with the pointer on the
// session's X server, over a real recording on the engine's stand-ins.
#include "SceneRig.h"
#include "TestRunner.h"

#include "app/MenuCommands.h"
#include "panels/ControlBar.h"
#include "ui/RecordingActions.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowDirectory.h"

#include <QAction>
#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace recording_controls_test {

struct ControlsFixture : SceneRig {
    std::unique_ptr<MenuCommands> commands;
    std::unique_ptr<QMainWindow> window;
    ControlBar* bar = nullptr;

    ControlsFixture() {
        commands = std::make_unique<MenuCommands>(*recording, MenuCommands::Actions{});
        window = std::make_unique<QMainWindow>();
        commands->populate(window->menuBar());
        bar = new ControlBar(*manager, *rig.settings, *recording, *windows, window.get());
        window->setCentralWidget(bar);
        window->resize(720, 120);
        window->move(40, 200);
    }
    ~ControlsFixture() {
        window.reset();
        scene.reset();
        (void)QTest::qWaitFor([this] { return manager->phase() != Phase::processing; }, 15000);
        if (manager->phase() == Phase::recording)
            QCoro::waitFor(manager->stopRecording(*rig.settings));
    }

    // The item of the main window's "Meeting" menu.
    QAction* meetingMenuItem() const {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == QStringLiteral("Meeting"))
                return menu->menu()->actions().value(0);
        return nullptr;
    }
};

QPushButton* button(const QWidget* parent, const char* name) {
    return parent ? parent->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
}

// A press as a person makes it: the pointer onto the button first.
void press(QPushButton* target) {
    QVERIFY(target && target->isVisible());
    QTest::mouseMove(target);
    QTest::mouseClick(target, Qt::LeftButton);
}

} // namespace recording_controls_test

using namespace recording_controls_test;

class RecordingControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theBarTheCompactWindowAndTheMenuAreOneSetOfActions() {
        ControlsFixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        QAction* menuItem = fixture.meetingMenuItem();
        QCOMPARE(menuItem, fixture.recording->startStopRecording());
        menuItem->trigger();
        QCOMPARE(fixture.manager->phase(), Phase::recording);
        QVERIFY(waitForSetUp(*fixture.manager));
        QCOMPARE(menuItem->text(), QStringLiteral("Stop Recording"));

        // The bar opens the compact window; the directory has it.
        QPushButton* toggle = button(fixture.bar, "compactToggle");
        press(toggle);
        QTRY_VERIFY(fixture.windows->isOpen(AppWindow::compact));
        QWidget* compact = fixture.windows->window(AppWindow::compact);
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        QTRY_COMPARE(toggle->toolTip(), QStringLiteral("Close Compact View"));

        // A pause in one place shows in every other: both buttons trigger the one shared action.
        QAction* pauseAction = fixture.recording->pauseResumeRecording();
        QSignalSpy triggered(pauseAction, &QAction::triggered);
        QPushButton* barPause = button(fixture.bar, "pauseButton");
        QPushButton* compactPause = button(compact, "pauseButton");
        press(compactPause);
        QCOMPARE(triggered.count(), 1);
        QVERIFY(fixture.manager->isPaused());
        QCOMPARE(pauseAction->text(), QStringLiteral("Resume"));
        QCOMPARE(barPause->text(), QStringLiteral("Resume"));
        QCOMPARE(SymbolIcon::symbolOf(barPause), QStringLiteral("play.fill"));
        QCOMPARE(compactPause->toolTip(), QStringLiteral("Resume recording"));
        QCOMPARE(SymbolIcon::symbolOf(compactPause), QStringLiteral("play.fill"));
        press(barPause);
        QCOMPARE(triggered.count(), 2);
        QVERIFY(!fixture.manager->isPaused());
        QCOMPARE(compactPause->toolTip(), QStringLiteral("Pause recording"));
        QCOMPARE(SymbolIcon::symbolOf(compactPause), QStringLiteral("pause.fill"));
        QCOMPARE(barPause->text(), QStringLiteral("Pause"));

        // Closed by its own close, as the window system asks it: closed in the directory and on the
        // bar, the recording going on.
        QPointer<QWidget> closing = compact;
        compact->windowHandle()->close();
        QTRY_VERIFY(!fixture.windows->isOpen(AppWindow::compact));
        QTRY_VERIFY(closing.isNull());
        QTRY_COMPARE(toggle->toolTip(), QStringLiteral("Compact View"));
        QCOMPARE(SymbolIcon::symbolOf(toggle), QStringLiteral("pip"));
        QCOMPARE(fixture.manager->phase(), Phase::recording);

        // Opened again from the bar, its Stop is the menu's stop: the menu item follows, and the
        // window goes once the meeting is through.
        press(toggle);
        QTRY_VERIFY(fixture.windows->isOpen(AppWindow::compact));
        compact = fixture.windows->window(AppWindow::compact);
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        const auto loops = recordingLoops(*fixture.manager);
        press(button(compact, "stopButton"));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->phase(), Phase::review, 15000);
        QCOMPARE(menuItem->text(), QStringLiteral("Start Recording"));
        QTRY_VERIFY(!fixture.windows->isOpen(AppWindow::compact));
        QTRY_COMPARE(toggle->toolTip(), QStringLiteral("Compact View"));
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(loops), 5000);
    }
};

NUVRA_TEST(RecordingControlsTest)
#include "RecordingControlsTest.moc"
