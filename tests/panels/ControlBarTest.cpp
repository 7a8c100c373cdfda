// The control bar on a real recording over the engine's stand-ins, under a real X server.
#include "MemoryKeychain.h"
#include "PanelRig.h"
#include "PanelScreenshots.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "panels/AudioWaveformView.h"
#include "panels/ControlBar.h"
#include "panels/LevelPill.h"
#include "panels/PanelTicker.h"
#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace nuvra;
using Phase = SessionManager::Phase;

namespace {

// Searches the whole tree below the parent by object name. The result is null unless the widget is
// a T or derives from it, so tool buttons and labels must be asked for with their own type, and
// the default suits push buttons only.
template <typename T = QPushButton> T* child(const QWidget& parent, const char* name) {
    return parent.findChild<T*>(QLatin1String(name));
}

// Holds a bar that works on the rig's objects by reference. The rig must therefore be declared
// first in a test: locals go in reverse order, so the bar is gone before the objects it uses.
struct BarOnScreen {
    explicit BarOnScreen(test::PanelRig& rig)
        : bar(*rig.sessionManager, *rig.settings, *rig.recording, *rig.windows) {
        bar.resize(720, 60);
        // isVisible() is true only when the widget and its ancestors are shown, so the checks on
        // the bar's rows mean something only after this call.
        bar.show();
        (void)QTest::qWaitForWindowExposed(&bar);
    }
    ControlBar bar;
};

} // namespace

// Each slot builds a rig and a bar of its own, so no state passes from one test to the next. A
// test drives the session either through the bar's buttons and the rig, or by setting one property
// through the seam. Plain comparisons right after a change demand that the bar has updated by
// then; the QTRY forms run the event loop and poll where the change may come later.
class ControlBarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsFollowThePhaseAndThePause() {
        test::PanelRig rig;
        BarOnScreen screen(rig);
        const ControlBar& bar = screen.bar;
        QVERIFY(child<QWidget>(bar, "idleRow")->isVisible());
        QVERIFY(!child<QWidget>(bar, "recordingRow")->isVisible());
        QVERIFY(!child<QWidget>(bar, "recordingStrip")->isVisible());
        QCOMPARE(child(bar, "captureMode_call")->text(), QStringLiteral("Call"));
        QCOMPARE(SymbolIcon::symbolOf(child(bar, "captureMode_call")), QStringLiteral("phone.fill"));
        QCOMPARE(child(bar, "captureMode_memo")->text(), QStringLiteral("Memo"));
        QCOMPARE(SymbolIcon::symbolOf(child(bar, "captureMode_memo")), QStringLiteral("mic.fill"));
        // The lookup starts at the idle row, not at the bar, so a widget of the same name
        // elsewhere in the bar cannot be found in its place.
        auto* settingsLink = child<QToolButton>(*child<QWidget>(bar, "idleRow"), "settingsLink");
        QCOMPARE(settingsLink->toolTip(), QStringLiteral("Settings"));
        QCOMPARE(SymbolIcon::symbolOf(settingsLink), QStringLiteral("gearshape"));
        QTest::mouseClick(settingsLink, Qt::LeftButton);
        // Compares the whole list, which also shows that nothing was opened before this click.
        QCOMPARE(rig.openedWindows, QStringList{QStringLiteral("settings")});

        QVERIFY(rig.startRecording());
        QVERIFY(!child<QWidget>(bar, "idleRow")->isVisible());
        QVERIFY(child<QWidget>(bar, "recordingRow")->isVisible());
        QVERIFY(child<QWidget>(bar, "recordingStrip")->isVisible());
        QCOMPARE(child<QWidget>(bar, "recordingStrip")->height(), ControlBar::stripHeight + 8);
        auto* pause = child(bar, "pauseButton");
        auto* stop = child(bar, "stopButton");
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        QCOMPARE(SymbolIcon::symbolOf(pause), QStringLiteral("pause.fill"));
        QCOMPARE(stop->text(), QStringLiteral("Stop"));
        QCOMPARE(SymbolIcon::symbolOf(stop), QStringLiteral("stop.fill"));
        QCOMPARE(stop->palette().color(QPalette::ButtonText), NuvraTheme::recordingRed());
        QCOMPARE(SymbolIcon::symbolOf(child(bar, "compactToggle")), QStringLiteral("pip"));
        QCOMPARE(child(bar, "compactToggle")->toolTip(), QStringLiteral("Compact View"));
        QCOMPARE(SymbolIcon::symbolOf(child<QLabel>(bar, "clockIcon")), QStringLiteral("clock"));
        // The controls stand in the middle of the bar, the clock and settings at its end.
        const int middle = (child(bar, "compactToggle")->geometry().left() + stop->geometry().right()) / 2;
        // The buttons' geometry counts from the row's left edge, so the midpoint is mapped into
        // the bar before it is held against the bar's half. At a width of 720 that half is 360 and
        // 358 to 362 pass, which leaves room for the integer divisions.
        QVERIFY(qAbs(child<QWidget>(bar, "recordingRow")->mapTo(&bar, QPoint(middle, 0)).x() -
                     bar.width() / 2) <= 2);
        QVERIFY(child<QLabel>(bar, "elapsedClock")->geometry().left() > stop->geometry().right());

        // The size is compared with its earlier value, since the base font depends on the desktop.
        // The same button pointer is read again, so the bar has to rescale its widgets in place.
        const qreal stopText = stop->font().pointSizeF();
        rig.settings->setTextSizeMultiplier(0.8);
        QVERIFY(stop->font().pointSizeF() < stopText);

        // One button does both jobs: the pointer taken before the pause is pressed again to
        // resume, so the bar must relabel the button and not replace it.
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(rig.sessionManager->isPaused());
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        QCOMPARE(SymbolIcon::symbolOf(pause), QStringLiteral("play.fill"));
        QCOMPARE(pause->palette().color(QPalette::ButtonText), NuvraTheme::green());
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(!rig.sessionManager->isPaused());
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
    }

    void stopEndsInReviewAndTwoPressesStartNothing() {
        test::PanelRig rig;
        BarOnScreen screen(rig);
        QVERIFY(rig.startRecording());
        // Kept from before the stop, so that the last comparison can tell the finished meeting
        // from a new one that also ended up in review.
        const QUuid meeting = rig.sessionManager->session().id;
        auto* stop = child(screen.bar, "stopButton");
        // Nothing waits for the phase between the two presses, so the second one meets a session
        // that has not been seen in review yet.
        QTest::mouseClick(stop, Qt::LeftButton);
        // The second press lands while the first stop is finishing the meeting.
        stop->click();
        // Runs the event loop while it polls and goes on as soon as the phase matches; the 15
        // seconds are only a ceiling.
        QTRY_COMPARE_WITH_TIMEOUT(rig.sessionManager->phase(), Phase::review, 15000);
        // A press kept back until the stop had ended would start a meeting right after it.
        QVERIFY(test::holdsFor(500, [&] { return rig.sessionManager->phase() == Phase::review; }));
        QCOMPARE(rig.sessionManager->session().id, meeting);
        QVERIFY(child<QWidget>(screen.bar, "idleRow")->isVisible());
    }

    void theClockReadsTheMeetingAndStandsStillInAPause() {
        test::PanelRig rig;
        BarOnScreen screen(rig);
        SessionManager& manager = *rig.sessionManager;
        MeetingSession running;
        // 3665.2 seconds are 61 minutes and 5.2 seconds, shown as 61:05 because minutes run past
        // 60 without an hours field. The 0.2 keeps the value clear of the edge to 61:04 and leaves
        // about 0.8 seconds for the first comparison.
        running.startTime = Date::now().addingSeconds(-3665.2);
        // The session goes in before the phase, so that a bar reacting to the recording phase
        // already finds the start time.
        SessionManagerTestSeam::setSession(manager, running);
        SessionManagerTestSeam::setPhase(manager, Phase::recording);
        auto* clock = child<QLabel>(screen.bar, "elapsedClock");
        QCOMPARE(clock->text(), QStringLiteral("61:05"));
        // Nothing is set on the manager in between: the clock has to move on its own.
        QTRY_COMPARE_WITH_TIMEOUT(clock->text(), QStringLiteral("61:06"), 2500);

        // The pause's start is in place before the flag turns, so the clock never sees a pause
        // without its beginning.
        SessionManagerTestSeam::setPauseStartTime(manager, Date::now());
        SessionManagerTestSeam::setIsPaused(manager, true);
        const QString paused = clock->text();
        // Two ticks of the panels' clock span more than a second: a clock that went on would have
        // shown another second by the second one.
        QSignalSpy ticks(&PanelTicker::of(manager), &PanelTicker::tick);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 15000);
        QCOMPARE(clock->text(), paused);
    }

    void theLevelPillShowsTheLevelOnlyWhileSoundComesIn() {
        test::PanelRig rig;
        BarOnScreen screen(rig);
        SessionManager& manager = *rig.sessionManager;
        SessionManagerTestSeam::setPhase(manager, Phase::recording);
        auto* pill = screen.bar.findChild<LevelPill*>();
        // Recording alone does not bring the bars up: no level has been set yet.
        QVERIFY(pill->showsFlatLine());
        QCOMPARE(pill->size(), QSize(56, 30));
        AudioLevel level;
        level.rms = 0.05f;
        level.peak = 0.2f;
        SessionManagerTestSeam::setAudioLevel(manager, level);
        QVERIFY(!pill->showsFlatLine());
        QVERIFY(pill->meter()->isAnimating());
        // A paused capture sends no buffers; its last level must not keep the bars moving.
        SessionManagerTestSeam::setIsPaused(manager, true);
        QVERIFY(pill->showsFlatLine());
        SessionManagerTestSeam::setIsPaused(manager, false);
        // No new level was set after the pause, so the bars come back from the level the manager
        // still holds. The pause hides the level and does not erase it.
        QVERIFY(!pill->showsFlatLine());
        SessionManagerTestSeam::setAudioLevel(manager, AudioLevel{});
        // The capture is running again here, so the silent level alone must bring the flat line.
        QVERIFY(pill->showsFlatLine());
    }

    void theCaptureModeIsWrittenAtOnceAndReadBack() {
        test::PanelRig rig;
        BarOnScreen screen(rig);
        auto* call = child(screen.bar, "captureMode_call");
        auto* memo = child(screen.bar, "captureMode_memo");
        // The starting mode is read from the settings and not assumed, which keeps the test
        // independent of the default.
        QCOMPARE(call->isChecked(), rig.settings->captureMode() == CaptureMode::call);
        QTest::mouseClick(memo, Qt::LeftButton);
        QVERIFY(memo->isChecked() && !call->isChecked());
        // A second settings object over the same defaults reads what was really stored; asking the
        // rig's own object could return a value that it only holds in memory.
        QCOMPARE(
            AppSettings(rig.scope.defaults(), std::make_shared<nuvra::test::MemoryKeychain>()).captureMode(),
            CaptureMode::memo);
        QTest::mouseClick(call, Qt::LeftButton);
        QCOMPARE(
            AppSettings(rig.scope.defaults(), std::make_shared<nuvra::test::MemoryKeychain>()).captureMode(),
            CaptureMode::call);
        // A change made elsewhere shows here.
        rig.settings->setCaptureMode(CaptureMode::memo);
        QVERIFY(memo->isChecked());
    }

    void theCompactToggleFollowsTheWindow() {
        test::PanelRig rig;
        BarOnScreen screen(rig);
        QVERIFY(rig.startRecording());
        auto* toggle = child(screen.bar, "compactToggle");

        // Opened from elsewhere (the tray, the menu): the toggle follows.
        QWidget* compact = rig.openCompactWindow();
        // The opening came from outside the bar, so the symbol is polled and not expected at once.
        QTRY_COMPARE(SymbolIcon::symbolOf(toggle), QStringLiteral("pip.fill"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Close Compact View"));

        // Pressed: the visible window closes.
        QTest::mouseClick(toggle, Qt::LeftButton);
        // The rig's pointer must become null. That sets a close apart from the hide further down,
        // after which the same window is still there.
        QTRY_VERIFY(!rig.compactWindow);
        QTRY_COMPARE(SymbolIcon::symbolOf(toggle), QStringLiteral("pip"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Compact View"));
        // The window behind this pointer is gone by now, so it must not be used any more.
        Q_UNUSED(compact);

        // Pressed again: it opens through the bar's opener.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(rig.openedWindows.last(), QStringLiteral("compact"));
        QVERIFY(rig.compactWindow && rig.compactWindow->isVisible());
        QTRY_COMPARE(SymbolIcon::symbolOf(toggle), QStringLiteral("pip.fill"));

        // An open window that is hidden is brought back, not closed.
        rig.compactWindow->hide();
        // The symbol goes by what can be seen, not by whether a window exists: a hidden window
        // reads like none.
        QTRY_COMPARE(SymbolIcon::symbolOf(toggle), QStringLiteral("pip"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(rig.compactWindow && rig.compactWindow->isVisible());
        QTRY_COMPARE(SymbolIcon::symbolOf(toggle), QStringLiteral("pip.fill"));
    }

    void screenshots() {
        for (const bool dark : {false, true}) {
            // Set before the rig and the bar are built, so that the widgets are created in the
            // appearance they are pictured in.
            test::useAppearance(dark);
            test::PanelRig rig;
            BarOnScreen screen(rig);
            QVERIFY(test::saveScreenshot(&screen.bar, QStringLiteral("control-bar-idle"), dark));
            QVERIFY(rig.startRecording());
            AudioLevel level;
            // A level above silence is needed, or the pill would show its flat line in the
            // picture.
            level.rms = 0.04f;
            level.peak = 0.2f;
            SessionManagerTestSeam::setAudioLevel(*rig.sessionManager, level);
            // The bars rise over a few frames of the meter.
            const AudioWaveformView* meter = screen.bar.findChild<LevelPill*>()->meter();
            QVERIFY(meter);
            // The wait is measured in the time of the meter's own frames and not in a fixed delay,
            // so the picture is taken only after six frames' worth of animation.
            const double risingFrom = meter->frame().time;
            QTRY_VERIFY(meter->frame().time >= risingFrom + 6.0 / AudioWaveformView::framesPerSecond);
            QVERIFY(test::saveScreenshot(&screen.bar, QStringLiteral("control-bar-recording"), dark));
        }
        test::useAppearance(false);
    }
};

NUVRA_TEST(ControlBarTest)
#include "ControlBarTest.moc"
