// Pause and resume of a running recording, and the replacement of its microphone.
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"
#include "engine/LoopTask.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <sndfile.h>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

// Runs a session manager through pauses, resumes and microphone changes, using a scripted audio
// system and a clock that tests can hold at a chosen moment. A test builds its own rig and
// manager, brings the recording to the wanted state, then reads the result both from the manager
// and from the counts the fake sources keep of the calls that reached them. Sources are told apart
// by index: 0 is the one opened by the start, and later ones come from reconnections. What a call
// must settle before it returns is checked directly, while work that finishes later is awaited
// with the QTRY macros.
class SessionManagerPauseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two pauses are measured with repeated presses mixed in. The paused time has to add up over
    // both, 42 + 10 = 52 seconds, and a repeated pause or resume must change nothing.
    void pauseAndResumeCountThePausedTime() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        QSignalSpy pausedChanged(manager.get(), &SessionManager::isPausedChanged);
        const auto source = rig.source();

        // Whole seconds, so the sums of seconds come out exact.
        const Date t0 = Date::fromSecondsSinceReference(std::floor(Date::now().secondsSinceReference()));
        // The clock stands at t0 until the test moves it, so the start of the pause can be
        // compared for equality.
        rig.clock->heldAt = t0;
        manager->pauseRecording();
        QVERIFY(manager->isPaused());
        QCOMPARE(manager->pauseStartTime(), std::optional<Date>(t0));
        rig.clock->heldAt = t0.addingSeconds(1);
        // A second press one second into the pause must keep t0 as the start. If it moved the
        // start, the resume at 42 seconds would count only 41.
        manager->pauseRecording();
        QCOMPARE(manager->pauseStartTime(), std::optional<Date>(t0));
        QCOMPARE(pausedChanged.count(), 1);
        QCOMPARE(source->pauseCount, 1);

        rig.clock->heldAt = t0.addingSeconds(42);
        manager->resumeRecording();
        QVERIFY(!manager->isPaused());
        QVERIFY(!manager->pauseStartTime());
        QCOMPARE(source->resumeCount, 1);
        QCOMPARE(manager->session().pausedDuration, 42.0);
        // With no pause open there is nothing to add, and the source must not be resumed a second
        // time.
        manager->resumeRecording();
        QCOMPARE(manager->session().pausedDuration, 42.0);
        QCOMPARE(source->resumeCount, 1);
        // One signal for the pause and one for the resume; the two repeated presses emit none.
        QCOMPARE(pausedChanged.count(), 2);

        rig.clock->heldAt = t0.addingSeconds(100);
        manager->pauseRecording();
        rig.clock->heldAt = t0.addingSeconds(110);
        manager->resumeRecording();
        // The second pause lasts from 100 to 110 seconds, and its 10 are added to the 42 already
        // counted.
        QCOMPARE(manager->session().pausedDuration, 52.0);
        // The meeting's length leaves the pauses out.
        const Date end = t0.addingSeconds(120);
        // The recording started before the clock was held, so the expected length is worked out
        // from startTime instead of being written as a number.
        QCOMPARE(manager->session().duration(end), end.secondsSince(*manager->session().startTime) - 52.0);
    }

    // Silence is measured from a start time, so a pause inside a silent stretch could count
    // towards the warning. Here 10 silent seconds, a pause of 300 and another silent block must
    // leave no warning, because the resume makes the silence start afresh.
    void thePausedTimeIsNotSilence() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        // A gated microphone in a quiet room: exact zeros before and after a pause of five minutes.
        const Date t0 = Date::now();
        rig.clock->heldAt = t0;
        QVERIFY(rig.feed(*manager, 0.0f));
        rig.clock->heldAt = t0.addingSeconds(10);
        manager->pauseRecording();
        const Date resumedAt = t0.addingSeconds(310);
        rig.clock->heldAt = resumedAt;
        manager->resumeRecording();
        QVERIFY(rig.feed(*manager, 0.0f));
        QVERIFY(!manager->showSilenceWarning());
        QCOMPARE(manager->silenceStartTime(), std::optional<Date>(resumedAt));

        // The limit is tried from both sides: at 30 seconds after the resume there is no warning
        // yet, at 30.01 there is.
        rig.clock->heldAt = resumedAt.addingSeconds(30);
        QVERIFY(rig.feed(*manager, 0.0f));
        QVERIFY(!manager->showSilenceWarning());
        rig.clock->heldAt = resumedAt.addingSeconds(30.01);
        QVERIFY(rig.feed(*manager, 0.0f));
        QVERIFY(manager->showSilenceWarning());
    }

    // Tries both calls in four phases other than recording. The pause must leave no trace, and the
    // resume must leave a planted pause as it is.
    void pauseAndResumeOutsideARecordingDoNothing() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        for (const Phase phase : {Phase::idle, Phase::ready, Phase::processing, Phase::review}) {
            SessionManagerTestSeam::setPhase(*manager, phase);
            manager->pauseRecording();
            QVERIFY(!manager->isPaused());
            QVERIFY(!manager->pauseStartTime());
            // The refused pause left nothing to resume, so a paused state is planted through the
            // seam. Its start lies 5 seconds back: a resume that acted would clear the flag and
            // add about 5 seconds to pausedDuration.
            SessionManagerTestSeam::setIsPaused(*manager, true);
            SessionManagerTestSeam::setPauseStartTime(*manager, Date::now().addingSeconds(-5));
            manager->resumeRecording();
            QVERIFY(manager->isPaused());
            QCOMPARE(manager->session().pausedDuration, 0.0);
            // The planted state is taken out again; otherwise the next phase would find isPaused
            // already true and fail for the wrong reason.
            SessionManagerTestSeam::setIsPaused(*manager, false);
            SessionManagerTestSeam::setPauseStartTime(*manager, std::nullopt);
        }
    }

    // The new microphone may run at another rate than the one the file was opened with; its audio
    // must still reach the file, at the file's rate, and the old device must be let go.
    void reconnectionReplacesTheCaptureAndKeepsTheFileFormat() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useAudioFolder();
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        for (int i = 0; i < 5; ++i)
            QVERIFY(rig.feed(*manager, 0.2f));
        // Both are kept for comparison: the reconnection has to replace the capture but go on with
        // the same recorder, since a new one would mean a second file.
        const auto oldCapture = manager->audioCapture();
        const auto recorder = manager->audioRecorder();
        QCOMPARE(recorder->format().sampleRate, 48000);

        // The script is changed once the first source is open, so it shapes the source that the
        // reconnection makes: 44.1 kHz stereo against a file at 48 kHz.
        rig.audio->script.inputFormat = {44100, 2};
        rig.audio->script.outputFormat = {44100, 2};
        // A warning and a silence start 40 seconds back are planted so that their clearing can be
        // seen. Both must be gone when reconnectAudio returns, before the new microphone is open.
        SessionManagerTestSeam::setShowSilenceWarning(*manager, true);
        SessionManagerTestSeam::setSilenceStartTime(*manager, Date::now().addingSeconds(-40));
        manager->reconnectAudio(*rig.settings);
        QVERIFY(!manager->showSilenceWarning());
        QVERIFY(!manager->silenceStartTime());

        // The change of capture finishes after the call has returned. The first half of the
        // condition keeps a moment without a capture from passing as the new one.
        QTRY_VERIFY_WITH_TIMEOUT(manager->audioCapture() && manager->audioCapture() != oldCapture, 10000);
        QTRY_VERIFY(manager->audioFeedTask() && !manager->audioFeedTask()->isFinished());
        QCOMPARE(rig.audio->sources.size(), 2);
        QTRY_COMPARE(rig.source(0)->stopCount, 1);
        QCOMPARE(manager->audioRecorder(), recorder);

        const double heardBefore = rig.recognition->appendedSeconds;
        // Ten blocks of 1024 frames at 44.1 kHz last about 0.232 seconds, so the bound of 0.2
        // seconds is reached only when nearly all of them arrive at recognition.
        for (int i = 0; i < 10; ++i)
            QVERIFY(rig.feed(*manager, 0.2f, 44100, 2));
        QTRY_VERIFY(rig.recognition->appendedSeconds > heardBefore + 0.2);

        // The file is read only after the stop has finished, when its length no longer changes.
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QVERIFY(manager->session().audioFileURL);
        // libsndfile expects the format field to be zero when a file is opened for reading, hence
        // the cleared structure.
        SF_INFO info{};
        SNDFILE* file = sf_open(manager->session().audioFileURL->toLocalFile().toLocal8Bit().constData(),
                                SFM_READ, &info);
        QVERIFY2(file, sf_strerror(nullptr));
        sf_close(file);
        QCOMPARE(info.samplerate, 48000);
        QCOMPARE(info.channels, 1);
        // Five blocks before, and about ten blocks' worth at the file's rate after.
        const sf_count_t before = 5 * 1024;
        // 10240 frames at 44.1 kHz become 11145 at 48 kHz, so with the 5120 from before the file
        // should hold 16265. The wide check accepts 14036 to 18494 frames, and the narrow one
        // after it 16263 to 16267.
        const sf_count_t reconnected = sf_count_t(10 * 1024 * 48000.0 / 44100.0);
        QVERIFY2(info.frames >= before + reconnected * 8 / 10 &&
                     info.frames <= before + reconnected * 12 / 10,
                 qPrintable(QString::number(info.frames)));
        // The converter's last few milliseconds reach the file too: the meeting ends where it ended.
        QVERIFY2(qAbs(info.frames - (before + reconnected)) <= 2, qPrintable(QString::number(info.frames)));
    }

    // A reconnection asked for before the first start, or after the stop, must open no source and
    // leave the phase alone.
    void reconnectionOnlyActsWhileRecording() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        manager->reconnectAudio(*rig.settings);
        // A reconnection works asynchronously, so the check for its absence needs time in which a
        // wrong one could show itself.
        QTest::qWait(200);
        QVERIFY(rig.audio->sources.isEmpty());
        QVERIFY(!manager->audioCapture());

        QVERIFY(startAndSetUp(rig, *manager));
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        manager->reconnectAudio(*rig.settings);
        QTest::qWait(200);
        // The one source is that of the recording just stopped.
        QCOMPARE(rig.audio->sources.size(), 1);
        QVERIFY(!manager->audioCapture());
        QVERIFY(!manager->audioFeedTask());
        QCOMPARE(manager->phase(), Phase::review);
    }

    // A pause pressed while the set-up still opens the microphone must hold it once it is open.
    void aPauseDuringTheSetUpHoldsTheMicrophoneOnceItOpens() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        const Date t0 = Date::fromSecondsSinceReference(std::floor(Date::now().secondsSinceReference()));
        // The clock is held before the start, so the pause begins exactly at t0 and the resume at
        // t0 + 5 gives 5.0 seconds.
        rig.clock->heldAt = t0;
        manager->startRecording(*rig.settings, QStringLiteral("Early pause"));
        // startRecording returns before the microphone is open, so this pause has no source to act
        // on yet; the set-up has to apply it later.
        manager->pauseRecording();
        QVERIFY(manager->isPaused());

        QVERIFY(waitForSetUp(*manager));
        QCOMPARE(rig.source()->pauseCount, 1);
        rig.clock->heldAt = t0.addingSeconds(5);
        manager->resumeRecording();
        QCOMPARE(rig.source()->resumeCount, 1);
        QCOMPARE(manager->session().pausedDuration, 5.0);
    }

    // The pause belongs to the recording and not to the device: the new source must be paused as
    // soon as it replaces the old one, and the resume must reach the new source.
    void aReconnectionWhilePausedStaysPaused() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        manager->pauseRecording();
        const auto oldCapture = manager->audioCapture();

        manager->reconnectAudio(*rig.settings);
        QTRY_VERIFY_WITH_TIMEOUT(manager->audioCapture() != oldCapture, 10000);
        QVERIFY(manager->isPaused());
        QCOMPARE(rig.source(1)->pauseCount, 1);
        manager->resumeRecording();
        QVERIFY(!manager->isPaused());
        QCOMPARE(rig.source(1)->resumeCount, 1);
    }

    // A reconnection that fails leaves the recording running with its old capture, although the
    // old feed has ended. The test then lets the device work and expects a second attempt to bring
    // back the audio, the recognition and the level.
    void aFailedReconnectionCanBeTriedAgain() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        const auto oldCapture = manager->audioCapture();
        // The feed is held here so that its end can be seen whatever the manager keeps.
        const auto oldFeed = manager->audioFeedTask();

        rig.audio->script.startFailure = QStringLiteral("The headset was unplugged.");
        manager->reconnectAudio(*rig.settings);
        // The failure comes from starting the source, so the source has been made and counts as
        // the second.
        QTRY_COMPARE(rig.audio->sources.size(), 2);
        QTRY_VERIFY(oldFeed->isFinished());
        QTest::qWait(100);
        QCOMPARE(manager->audioCapture(), oldCapture);
        QCOMPARE(manager->phase(), Phase::recording);
        // No device delivers now, and the warning says so, with its Reconnect.
        QTRY_VERIFY(manager->showSilenceWarning());

        rig.audio->script.startFailure.clear();
        manager->reconnectAudio(*rig.settings);
        QVERIFY(!manager->showSilenceWarning());
        QTRY_VERIFY_WITH_TIMEOUT(manager->audioCapture() != oldCapture, 10000);
        // One source from the start, one from the failed attempt and one from the attempt that
        // worked.
        QCOMPARE(rig.audio->sources.size(), 3);
        QVERIFY(manager->audioFeedTask() && !manager->audioFeedTask()->isFinished());
        const double heardBefore = rig.recognition->appendedSeconds;
        QVERIFY(rig.feed(*manager, 0.2f));
        QTRY_VERIFY(rig.recognition->appendedSeconds > heardBefore);
        // The block was fed at 0.2, so a level just below that shows the new feed drives the level
        // as well as recognition.
        QVERIFY(manager->audioLevel().rms > 0.19f);
    }

    // The user picks another microphone and reconnects: the choice of that moment counts.
    void aReconnectionTakesTheMicrophoneChosenNow() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.audio->deviceList = {AudioSystemDevice{"usb-headset", 7, QStringLiteral("USB Headset"), 1}};
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        // No microphone was chosen at the start, so no device was selected on the first source.
        QVERIFY(rig.source(0)->selectedDevices.isEmpty());

        rig.settings->setSelectedMicID(QStringLiteral("usb-headset"));
        const auto oldCapture = manager->audioCapture();
        manager->reconnectAudio(*rig.settings);
        QTRY_VERIFY_WITH_TIMEOUT(manager->audioCapture() != oldCapture, 10000);
        // The setting holds the text identifier, and the source must receive the number that the
        // device list pairs with it, 7.
        QCOMPARE(rig.source(1)->selectedDevices, QList<quint32>{7});
    }
};

NUVRA_TEST(SessionManagerPauseTest)
#include "SessionManagerPauseTest.moc"
