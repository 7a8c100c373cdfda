// The review's playback through the session's PulseAudio: every file a review can hold loads with
// its duration, the test microphone hears what plays, the transport bar's buttons, the end of the
// file, a transcript time driving the one shared model, a file that is not audio, and silence once
// the review has gone.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "NamedChild.h"
#include "PlaybackListening.h"
#include "ReviewParts.h"
#include "SessionManagerTestSeam.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "engine/AudioFileDecoder.h"
#include "engine/AudioRecorder.h"
#include "meeting/AudioPlayerState.h"
#include "meeting/AudioPlayerView.h"
#include "meeting/PostMeetingView.h"
#include "ui/SymbolIcon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

// Opening a file takes milliseconds alone; with the whole suite running beside it under the
// sanitizers, the first open has been seen to wait far longer for the test sound server.
constexpr int loadTimeoutMs = 60000;

// Where the transcript preview shows the time of row `index`, in its viewport; (-1, -1) when absent.
QPoint previewTimePoint(QTextBrowser* preview, int index) {
    // The row index is the position of the utterance in the session's list, so row 1 is looked up
    // as "nuvra-time:1". The first fragment carrying that exact anchor wins.
    const QString href = QStringLiteral("nuvra-time:%1").arg(index);
    for (QTextBlock block = preview->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == href) {
                QTextCursor cursor(preview->document());
                // One position past the fragment's start puts the cursor inside the link text. At
                // the fragment's own start the cursor rectangle would sit on the link's left edge,
                // where a click could miss the anchor.
                cursor.setPosition(it.fragment().position() + 1);
                return preview->cursorRect(cursor).center();
            }
    // Callers tell a missing row by the negative x, and one of them polls on it, because the
    // preview may not have its rows yet when it is first asked.
    return {-1, -1};
}

} // namespace

// Drives the audio player through real output and listens to the result with a test microphone.
// The audio files are made once and shared read-only by every test, while each test builds its own
// player, either as a bare state with a bar on it or inside a review fed by a session. Playback is
// judged from three sides: what the model says, what the bar shows and what the microphone hears.
// Hearing sound needs the output to be quiet beforehand, so tests wait for silence where an
// earlier sound could be mistaken for a new one.
class AudioPlayerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Spoken sentences with short gaps, used where playback has to be heard starting and stopping.
    QString m_speech;
    // A steady tone of 95.4 seconds as WAV, and the source of the CAF, M4A and MP3 copies. Since
    // the tone has no gaps, silence during playback means the output has failed and not that the
    // file is quiet there.
    QString m_long;
    QString m_caf;
    // Supplies the session manager and settings that a review is built on, so it has to outlive
    // the review. Reviews are locals of the test functions and are gone before cleanup() drops the
    // rig.
    std::unique_ptr<ContentViewRig> m_rig;

    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

private Q_SLOTS:
    // Builds every fixture file before the first test. A failed check here makes Qt Test skip all
    // the test functions, so none of them needs to check that its file exists.
    void initTestCase() {
        QVERIFY(!SpeechFixture::testMicrophone().isEmpty());
        SpokenText speech;
        speech.sentences = {QStringLiteral("The budget for the third quarter is ready for review."),
                            QStringLiteral("We will call the vendor on Monday and send the deck."),
                            QStringLiteral("Please keep talking so that the microphone hears us.")};
        speech.gapSeconds = 0.2;
        speech.sampleRate = 48000;
        m_speech = SpeechFixture::speak(speech, m_folder.path(), QStringLiteral("speech"));
        QVERIFY(!m_speech.isEmpty());
        m_long = path(QStringLiteral("long.wav"));
        // The length is picked to tell on the bar: 95.4 seconds is one minute and 35.4 seconds,
        // shown as 01:35. It also leaves room for seeks far into the file. Mono at 16000 Hz
        // matches the format handed to the recorder below.
        QVERIFY(SpeechFixture::run(QStringLiteral("sox"),
                                   {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                    QStringLiteral("-c"), QStringLiteral("1"), m_long,
                                    QStringLiteral("synth"), QStringLiteral("95.4"), QStringLiteral("sine"),
                                    QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.2")}));
        // A recording as the recorder leaves it: 32-bit float CAF.
        m_caf = path(QStringLiteral("recording.caf"));
        // The tone is copied through the application's own decoder and recorder, so the CAF has
        // the layout a real meeting would leave and not that of an outside tool.
        auto decoder = AudioFileDecoder::open(m_long);
        QVERIFY(decoder);
        auto recorder = AudioRecorder::create(QUrl::fromLocalFile(m_caf), AudioFormat{16000, 1});
        QVERIFY(recorder);
        while (true) {
            // The result has two layers. The outer one is false when reading failed, which fails
            // the setup; the inner one is empty at the end of the file, which ends the loop.
            // Testing them in the other order would dereference a failed result.
            auto block = (*decoder)->read();
            QVERIFY(block);
            if (!*block)
                break;
            QVERIFY((*recorder)->write(**block));
        }
        // The recording is closed and checked before any test opens it, so a failure to complete
        // the file shows up here and not as a puzzling load error later.
        QVERIFY((*recorder)->finish());
        QVERIFY(SpeechFixture::encode(m_long, path(QStringLiteral("long.m4a")),
                                      {QStringLiteral("-c:a"), QStringLiteral("aac")}));
        QVERIFY(SpeechFixture::encode(m_long, path(QStringLiteral("long.mp3")),
                                      {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}));
    }

    // Runs after each test function and each data row, also when a check has failed, so no session
    // carries over into the next one.
    void cleanup() { m_rig.reset(); }

    // The review of the tone recording, on screen, with a transcript row at each of `times` and the
    // preview open.
    void openToneReview(std::unique_ptr<PostMeetingView>& review, const QList<double>& times) {
        // Qt Test runs only private slots without parameters, so this helper is not taken for a
        // test although it stands among them. A failed check returns from the helper alone;
        // callers must look at QTest::currentTestFailed() before using the review. The caller owns
        // the review, and `times` must hold at least one entry, since the last step waits for the
        // last row.
        m_rig = std::make_unique<ContentViewRig>();
        MeetingSession session;
        session.startTime = Date::fromSecondsSinceReference(800000000);
        // The session's end agrees with the length of the tone, so a row time above 95.4 lies past
        // both the meeting and its recording.
        session.endTime = session.startTime->addingSeconds(95.4);
        session.audioFileURL = QUrl::fromLocalFile(m_caf);
        for (double time : times)
            session.utterances.append(
                {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("A row."), time});
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, session);
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, Phase::review);
        review = std::make_unique<PostMeetingView>(*m_rig->sessionManager, *m_rig->settings);
        review->resize(900, 1200);
        review->show();
        QVERIFY(QTest::qWaitForWindowExposed(review.get()));
        QVERIFY(reviewPart::audioPlayerView(*review));
        // The player is awaited before the preview is opened, because the preview carries no time
        // links for a recording that failed to load, as aFileThatIsNotAudio() checks.
        QTRY_VERIFY_WITH_TIMEOUT(reviewPart::audioPlayerState(*review)->hasPlayer(), loadTimeoutMs);
        pointAndClick(reviewPart::previewToggle(*review));
        QVERIFY(reviewPart::transcriptPreview(*review));
        // Waits for the last row's link, so the rows before it can be looked up as well. With two
        // times this looks for "nuvra-time:1".
        QTRY_VERIFY(previewTimePoint(reviewPart::transcriptPreview(*review), int(times.size()) - 1).x() >= 0);
    }

    // All four rows come from the same tone, which is why a single expected label serves every
    // format.
    void everyFileShowsItsDuration_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("recording CAF") << QStringLiteral("recording.caf");
        QTest::newRow("WAV") << QStringLiteral("long.wav");
        QTest::newRow("M4A") << QStringLiteral("long.m4a");
        QTest::newRow("MP3") << QStringLiteral("long.mp3");
    }
    void everyFileShowsItsDuration() {
        QFETCH(QString, file);
        AudioPlayerState state(QUrl::fromLocalFile(path(file)));
        AudioPlayerView view(&state);
        QCOMPARE(namedChild<QLabel>(view, "positionLabel")->text(), QStringLiteral("00:00"));
        // Either outcome ends the wait. A file that cannot be opened is then reported at once by
        // the next check, where waiting for the player alone would use up the whole timeout first.
        QTRY_VERIFY_WITH_TIMEOUT(state.hasPlayer() || state.loadFailed(), loadTimeoutMs);
        QVERIFY(!state.loadFailed());
        QCOMPARE(namedChild<QLabel>(view, "durationLabel")->text(), QStringLiteral("01:35"));
        QVERIFY(namedChild<QToolButton>(view, "playPauseButton")->isEnabled());
        // The view is never shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether the label itself was hidden, which is what matters here.
        QVERIFY(namedChild<QLabel>(view, "unavailableLabel")->isHidden());
        // The slider counts in milliseconds, about 95400 for this tone. The expected value comes
        // from the state's own duration because a compressed copy need not decode to exactly the
        // length of its source.
        QCOMPARE(namedChild<QSlider>(view, "positionSlider")->maximum(),
                 int(std::lround(state.duration() * 1000)));
    }

    void everyLoadReportsEvenWhenTheOpenWinsTheRace() {
        // A file opens in well under a millisecond on the worker; the answer must still come after the
        // player's owner has connected to it, however the threads are scheduled. Many loads back to
        // back with the other threads kept busy make the open often end before the constructor does.
        std::atomic<bool> busy = true;
        // hardware_concurrency() may return 0 when the count is unknown, so at least two threads
        // are started. The flag carries no other data between threads, which makes relaxed loads
        // enough.
        std::vector<std::thread> spinners;
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            spinners.emplace_back([&busy] {
                while (busy.load(std::memory_order_relaxed)) {
                }
            });
        // A failed check returns from the middle of the loop, and destroying a std::thread that is
        // still joinable ends the process. Being declared after the flag and the vector, this
        // guard runs before either is destroyed and joins every thread on each way out.
        const auto stopSpinning = qScopeGuard([&] {
            busy = false;
            for (auto& spinner : spinners)
                spinner.join();
        });
        // Each round makes a fresh state and destroys it before the next. A load whose answer got
        // lost shows as a timeout that names the round, so the limit is far shorter than
        // loadTimeoutMs.
        for (int i = 0; i < 40; ++i) {
            AudioPlayerState state(QUrl::fromLocalFile(m_long));
            QTRY_VERIFY2_WITH_TIMEOUT(state.hasPlayer(), qPrintable(QStringLiteral("load %1").arg(i)), 10000);
        }
    }

    void playsAloudAndPausesToSilence() {
        AudioPlayerState state(QUrl::fromLocalFile(m_speech));
        AudioPlayerView view(&state);
        QTRY_VERIFY_WITH_TIMEOUT(state.hasPlayer(), loadTimeoutMs);
        Microphone mic;
        // Measures the quiet before anything plays. Without it, sound left over from elsewhere
        // could satisfy the speech check further down.
        const double before = mic.level(400);
        QVERIFY2(before < silenceLevel, qPrintable(QString::number(before)));
        QTest::mouseClick(namedChild<QToolButton>(view, "playPauseButton"), Qt::LeftButton);
        QVERIFY(state.isPlaying());
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QToolButton>(view, "playPauseButton")),
                 QStringLiteral("pause.circle.fill"));
        QVERIFY(mic.hearsAbove(speechLevel));
        // The bar follows the position while it plays.
        QTRY_VERIFY(state.currentTime() > 1.0);
        QTRY_VERIFY(namedChild<QLabel>(view, "positionLabel")->text() != QStringLiteral("00:00"));

        QTest::mouseClick(namedChild<QToolButton>(view, "playPauseButton"), Qt::LeftButton);
        QVERIFY(!state.isPlaying());
        // Pausing must also end the regular position updates and not only the sound.
        QVERIFY(!state.isTicking());
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QToolButton>(view, "playPauseButton")),
                 QStringLiteral("play.circle.fill"));
        // Taken right after the pause and compared again after the listening below, so any drift
        // while the output plays out what it still holds would be seen.
        const double paused = state.currentTime();
        // What the output held plays out; then it stays silent.
        QVERIFY(QTest::qWaitFor([&] { return mic.level(100) < silenceLevel; }, 5000));
        // The short reading above may fall into a gap between two sentences. This longer one
        // confirms that the output really stays silent.
        const double quiet = mic.level(800);
        QVERIFY2(quiet < silenceLevel, qPrintable(QString::number(quiet)));
        QCOMPARE(state.currentTime(), paused);
    }

    void skipsStopAtTheEnds() {
        AudioPlayerState state(QUrl::fromLocalFile(m_caf));
        QList<double> seeks;
        AudioPlayerView view(&state, [&](double seconds) { seeks.append(seconds); });
        QTRY_VERIFY_WITH_TIMEOUT(state.hasPlayer(), loadTimeoutMs);
        state.seek(90);
        // 90 + 15 = 105 lies past the end, so the position has to stop at the duration of 95.4.
        // The rewind below mirrors it: 10 - 15 = -5 has to become 0.
        QTest::mouseClick(namedChild<QToolButton>(view, "forwardButton"), Qt::LeftButton);
        QCOMPARE(state.currentTime(), state.duration());
        QVERIFY(std::abs(state.duration() - 95.4) < 0.01);
        state.seek(10);
        QTest::mouseClick(namedChild<QToolButton>(view, "rewindButton"), Qt::LeftButton);
        QCOMPARE(state.currentTime(), 0.0);
        // Comparisons with NaN are false, so it would slip through a plain clamp to the range and
        // become the position. Here the seek has to leave the position at 0.
        state.seek(std::nan(""));
        QCOMPARE(state.currentTime(), 0.0);
        // Neither the skip buttons nor direct seeks on the state run the view's callback. Of the
        // moves made in this test, Stop alone does.
        QVERIFY(seeks.isEmpty());
        QCOMPARE(namedChild<QToolButton>(view, "forwardButton")->toolTip(),
                 QStringLiteral("Forward 15 seconds"));
        QCOMPARE(namedChild<QToolButton>(view, "rewindButton")->toolTip(),
                 QStringLiteral("Rewind 15 seconds"));
        QCOMPARE(namedChild<QToolButton>(view, "stopButton")->toolTip(),
                 QStringLiteral("Stop and return to start"));

        // Stop: back to the start, paused, and told.
        state.seek(30);
        QTest::mouseClick(namedChild<QToolButton>(view, "playPauseButton"), Qt::LeftButton);
        QTest::mouseClick(namedChild<QToolButton>(view, "stopButton"), Qt::LeftButton);
        QVERIFY(!state.isPlaying());
        QCOMPARE(namedChild<QLabel>(view, "positionLabel")->text(), QStringLiteral("00:00"));
        // One entry, from the Stop press. The seek to 30 and the Play press before it added
        // nothing.
        QCOMPARE(seeks, QList<double>{0.0});
    }

    void theEndStopsAndPlayStartsOver() {
        AudioPlayerState state(QUrl::fromLocalFile(m_caf));
        AudioPlayerView view(&state);
        QTRY_VERIFY_WITH_TIMEOUT(state.hasPlayer(), loadTimeoutMs);
        // Starting 0.8 seconds short of the end lets the file run out naturally without playing
        // the whole tone.
        state.seek(state.duration() - 0.8);
        QTest::mouseClick(namedChild<QToolButton>(view, "playPauseButton"), Qt::LeftButton);
        QVERIFY(state.isPlaying());
        // The symbol comes back within 0.2 s of the position reaching the end.
        QTRY_VERIFY_WITH_TIMEOUT(state.currentTime() >= state.duration() - 0.02 || !state.isPlaying(), 5000);
        // The wait above also accepts a player that has already stopped, because polling can miss
        // the brief moment between reaching the end and stopping. In that case the clock measures
        // next to nothing and the limit holds.
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isPlaying(), 1000);
        QVERIFY2(clock.elapsed() <= 200, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QToolButton>(view, "playPauseButton")),
                 QStringLiteral("play.circle.fill"));
        QVERIFY(!state.isTicking());

        Microphone mic;
        QTest::mouseClick(namedChild<QToolButton>(view, "playPauseButton"), Qt::LeftButton);
        QVERIFY(state.isPlaying());
        // The tone sounds alike at every position, so hearing it proves only that output resumed.
        // The position check that follows is what tells a start from the beginning apart.
        QVERIFY(mic.hearsAbove(speechLevel));
        // Heard from the start, not from the end it had reached.
        QVERIFY2(state.currentTime() < 5.0, qPrintable(QString::number(state.currentTime())));
        state.pause();
    }

    void dragPausesAndReleaseSeeks() {
        AudioPlayerState state(QUrl::fromLocalFile(m_caf));
        QList<double> seeks;
        AudioPlayerView view(&state, [&](double seconds) { seeks.append(seconds); });
        view.resize(400, 80);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(state.hasPlayer(), loadTimeoutMs);
        state.play();
        QSlider* slider = namedChild<QSlider>(view, "positionSlider");
        // Acts out a drag through the slider's own state: while it is down the handle is being
        // held, and setSliderDown(false) emits sliderReleased, which is when the seek is expected.
        slider->setSliderDown(true);
        Q_EMIT slider->sliderPressed();
        QVERIFY(!state.isPlaying());
        slider->setSliderPosition(40000);
        slider->setSliderDown(false);
        // Letting go does not resume playback, although it was running when the drag began.
        QVERIFY(!state.isPlaying());
        // The handle was left at 40000 milliseconds, which the view turns into 40.0 seconds. The
        // callback gets the same value exactly once, so moving the handle does not report by
        // itself.
        QVERIFY(std::abs(state.currentTime() - 40.0) < 0.01);
        QCOMPARE(seeks.size(), 1);
        QVERIFY(std::abs(seeks.first() - 40.0) < 0.01);
    }

    void aTranscriptTimePlaysTheBarsModel() {
        m_rig = std::make_unique<ContentViewRig>();
        MeetingSession session;
        session.startTime = Date::fromSecondsSinceReference(800000000);
        session.endTime = session.startTime->addingSeconds(95.4);
        session.audioFileURL = QUrl::fromLocalFile(m_caf);
        session.utterances = {{QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Start."), 1.0},
                              {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Later."), 62.5}};
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, session);
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, Phase::review);
        PostMeetingView review(*m_rig->sessionManager, *m_rig->settings);
        review.resize(900, 1200);
        review.show();
        AudioPlayerView* bar = reviewPart::audioPlayerView(review);
        QVERIFY(bar);
        // The bar and the review must hold the same object. With two models, a click in the
        // transcript would play sound that the bar knows nothing about.
        QCOMPARE(bar->state(), reviewPart::audioPlayerState(review));
        QTRY_VERIFY_WITH_TIMEOUT(reviewPart::audioPlayerState(review)->hasPlayer(), loadTimeoutMs);
        reviewPart::previewToggle(review)->click();
        QTextBrowser* preview = reviewPart::transcriptPreview(review);
        QVERIFY(preview);

        // Click the second row's time as a user would.
        QTextCursor cursor(preview->document());
        // The inner break leaves only the fragment loop; this flag in the outer condition ends the
        // walk over the blocks.
        bool found = false;
        for (QTextBlock block = preview->document()->begin(); block.isValid() && !found; block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().anchorHref() == QStringLiteral("nuvra-time:1")) {
                    cursor.setPosition(it.fragment().position() + 1);
                    found = true;
                    break;
                }
        QVERIFY(found);
        // The row is laid out and in sight before the user can click it.
        QTRY_VERIFY(preview->viewport()->rect().contains(preview->cursorRect(cursor).center()));
        // Worked out again after the wait, since layout or scrolling may have moved the row in the
        // viewport.
        const QPoint point = preview->cursorRect(cursor).center();
        QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, point);
        QTRY_VERIFY(reviewPart::audioPlayerState(review)->isPlaying());
        QVERIFY(reviewPart::audioPlayerState(review)->currentTime() >= 62.5);
        // 62.5 seconds shows as 01:02 and moves on while it is checked, so only the minutes are
        // compared. They stay at 01 up to the end of the recording at 95.4.
        QTRY_COMPARE(namedChild<QLabel>(*bar, "positionLabel")->text().left(3), QStringLiteral("01:"));
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QToolButton>(*bar, "playPauseButton")),
                 QStringLiteral("pause.circle.fill"));
        reviewPart::audioPlayerState(review)->pause();
    }

    // Each way of moving the playback, done again and again as a user does: every time, the tone is
    // heard and the position moves on, whatever the output was left in by the move before. A few
    // rounds keep the suite quick; NUVRA_PLAYER_ROUNDS asks for more in a long run (20 rounds, run
    // several times in both builds, is what a change to the player should pass).
    void soundsAfterEveryMove_data() {
        // The value picks a branch in the test: "stop", "skip", and the transcript times for
        // anything else.
        QTest::addColumn<QString>("sequence");
        QTest::newRow("stop then play") << QStringLiteral("stop");
        QTest::newRow("15 s forward and back while playing") << QStringLiteral("skip");
        QTest::newRow("transcript times while paused") << QStringLiteral("times");
    }
    void soundsAfterEveryMove() {
        QFETCH(QString, sequence);
        // qEnvironmentVariableIntValue() gives 0 for a variable that is unset or not a number, so
        // those cases and negative values fall back to 8 rounds.
        const int rounds = qEnvironmentVariableIntValue("NUVRA_PLAYER_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("NUVRA_PLAYER_ROUNDS")
                               : 8;
        // The order jumps both ways through the recording, and 49.0 comes twice, which is harmless
        // because rows are found by index. The largest, 88.0, leaves 7.4 seconds of tone to listen
        // to before the end.
        const QList<double> times{12.0, 49.0, 3.0, 70.0, 49.0, 33.0, 88.0};
        std::unique_ptr<PostMeetingView> review;
        openToneReview(review, times);
        // A failed check inside openToneReview() does not stop this function, and `review` may
        // then be empty or only partly set up.
        if (QTest::currentTestFailed())
            return;
        AudioPlayerView* bar = reviewPart::audioPlayerView(*review);
        AudioPlayerState* state = bar->state();
        Microphone mic;
        // Declared after the review, so it runs while the state still exists, and playback is
        // paused even when a check returns early.
        const auto stopPlaying = qScopeGuard([&] { state->pause(); });

        if (sequence == QStringLiteral("stop")) {
            pointAndClick(namedChild<QToolButton>(*bar, "playPauseButton"));
            // An empty string means all is well; otherwise the text describes what went wrong and
            // goes into the failure message along with the round.
            QString problem = soundingProblem(bar, mic);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("first play: ") + problem));
            for (int round = 0; round < rounds; ++round) {
                pointAndClick(namedChild<QToolButton>(*bar, "stopButton"));
                QVERIFY(!state->isPlaying());
                QCOMPARE(namedChild<QLabel>(*bar, "positionLabel")->text(), QStringLiteral("00:00"));
                pointAndClick(namedChild<QToolButton>(*bar, "playPauseButton"));
                problem = soundingProblem(bar, mic);
                QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("round %1: ").arg(round) + problem));
            }
        } else if (sequence == QStringLiteral("skip")) {
            // Far enough from the start that a step of 15 back is not cut off at 0. Each round
            // goes forward and then back, so the position grows only by the time spent listening.
            state->seek(20);
            pointAndClick(namedChild<QToolButton>(*bar, "playPauseButton"));
            QString problem = soundingProblem(bar, mic);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("first play: ") + problem));
            for (int round = 0; round < rounds; ++round) {
                for (QToolButton* button : {namedChild<QToolButton>(*bar, "forwardButton"),
                                            namedChild<QToolButton>(*bar, "rewindButton")}) {
                    // Playback runs on between this reading and the one after the click. From 20
                    // the target is 35, and the tolerance of one second absorbs the time that
                    // passes.
                    const double before = state->currentTime();
                    pointAndClick(button);
                    const double step = button == namedChild<QToolButton>(*bar, "forwardButton") ? 15 : -15;
                    QVERIFY2(std::abs(state->currentTime() - (before + step)) < 1.0,
                             qPrintable(QString::number(state->currentTime())));
                    problem = soundingProblem(bar, mic);
                    QVERIFY2(problem.isEmpty(),
                             qPrintable(QStringLiteral("round %1, %2: ").arg(round).arg(button->toolTip()) +
                                        problem));
                }
            }
        } else {
            QTextBrowser* preview = reviewPart::transcriptPreview(*review);
            for (int round = 0; round < rounds; ++round) {
                // Wraps around when there are more rounds than rows: with seven times, round 7
                // returns to index 0 and the time 12.0.
                const int index = round % int(times.size());
                // Looked up afresh in each round, because the point is in viewport coordinates and
                // these change when the preview scrolls.
                const QPoint point = previewTimePoint(preview, index);
                QVERIFY(point.x() >= 0);
                pointAndClick(preview->viewport(), point);
                QTRY_VERIFY(state->isPlaying());
                // The lower bound catches playback that starts before the row, the upper one
                // playback that stayed where the last round left it or began elsewhere.
                QVERIFY2(state->currentTime() >= times.at(index) - 0.01 &&
                             state->currentTime() < times.at(index) + 5,
                         qPrintable(QString::number(state->currentTime())));
                const QString problem = soundingProblem(bar, mic);
                QVERIFY2(problem.isEmpty(),
                         qPrintable(QStringLiteral("round %1, time %2: ").arg(round).arg(times.at(index)) +
                                    problem));
                // Pauses again so the next row is clicked from the paused state, which is the case
                // this sequence is about.
                pointAndClick(namedChild<QToolButton>(*bar, "playPauseButton"));
                QVERIFY(!state->isPlaying());
            }
        }
    }

    // Stop, a moment's silence, Play: the sound comes back at once every time, as it does after a
    // pause, however long the sound server had nothing of ours to play. And a position dragged to the
    // very end plays the recording from its start at the first press.
    void playAfterStopSoundsAtOnce() {
        const int rounds = qEnvironmentVariableIntValue("NUVRA_PLAYER_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("NUVRA_PLAYER_ROUNDS")
                               : 8;
        AudioPlayerState state(QUrl::fromLocalFile(m_caf));
        AudioPlayerView view(&state);
        view.resize(400, 80);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(state.hasPlayer(), loadTimeoutMs);
        const auto stopPlaying = qScopeGuard([&] { state.pause(); });
        auto* play = namedChild<QToolButton>(view, "playPauseButton");
        Microphone mic;
        pointAndClick(play);
        // Proves that the output works and the microphone hears it before any delay is measured.
        QVERIFY(mic.hearsAbove(speechLevel));

        QList<qint64> delays;
        for (int round = 0; round < rounds; ++round) {
            pointAndClick(namedChild<QToolButton>(view, "stopButton"));
            QVERIFY(!state.isPlaying());
            // The tail of the stopped sound must be gone first. Otherwise the microphone would
            // hear it after the next press and the measured delay would come out far too short.
            QVERIFY2(QTest::qWaitFor([&] { return mic.level(100) < silenceLevel; }, 5000),
                     "silent after the stop");
            // The person takes a breath before pressing Play again, short or long: the gap is part
            // of what is tried, not a wait for something to happen.
            QTest::qWait(round % 2 ? 1500 : 300);
            // Started before the click, so the delay covers handling the press as well as the
            // output getting going.
            QElapsedTimer clock;
            clock.start();
            pointAndClick(play);
            QVERIFY(state.isPlaying());
            // The outcome is kept and the clock read before anything is checked, so the delay does
            // not include building the failure message.
            const bool heard = mic.hearsAbove(speechLevel, 3000, 40);
            delays.append(clock.elapsed());
            QVERIFY2(heard, qPrintable(QStringLiteral("round %1: silent").arg(round)));
            // A generous bound on a loaded machine; the output's own fault left it silent for up
            // to two seconds.
            QVERIFY2(delays.last() < 1000,
                     qPrintable(QStringLiteral("round %1: heard after %2 ms").arg(round).arg(delays.last())));
        }
        std::sort(delays.begin(), delays.end());
        // There is at least one round, so the list is never empty. With 8 delays the median is
        // taken at index 4, the upper of the two middle values.
        qInfo().noquote() << QStringLiteral("play after stop heard after %1 ms (median), %2 ms (slowest)")
                                 .arg(delays.at(delays.size() / 2))
                                 .arg(delays.last());

        // The slider dragged to the end, released, then one press of Play.
        QSlider* slider = namedChild<QSlider>(view, "positionSlider");
        slider->setSliderDown(true);
        Q_EMIT slider->sliderPressed();
        // The largest slider value is the duration rounded to milliseconds, and releasing there
        // has to land on the duration itself.
        slider->setSliderPosition(slider->maximum());
        slider->setSliderDown(false);
        QVERIFY(!state.isPlaying());
        QCOMPARE(state.currentTime(), state.duration());
        QVERIFY(QTest::qWaitFor([&] { return mic.level(100) < silenceLevel; }, 5000));
        pointAndClick(play);
        QVERIFY(state.isPlaying());
        QVERIFY(mic.hearsAbove(speechLevel, 3000));
        // Checked again after the sound was heard: a player that had taken the old end position as
        // finished would have stopped by now.
        QVERIFY(state.isPlaying());
        QVERIFY2(state.currentTime() < 5, qPrintable(QString::number(state.currentTime())));
        QCOMPARE(SymbolIcon::symbolOf(play), QStringLiteral("pause.circle.fill"));
    }

    void anOutputThatTakesNothingIsNotShownAsPlaying() {
        // The sound server's speaker suspended: a stream to it is accepted but never drained, which is
        // how a stuck output looks from here. The bar must give up showing playing, and play again
        // once the speaker takes sound.
        AudioPlayerState state(QUrl::fromLocalFile(m_caf));
        AudioPlayerView view(&state);
        QTRY_VERIFY_WITH_TIMEOUT(state.hasPlayer(), loadTimeoutMs);
        const QString speaker = SpeechFixture::testSpeaker();
        // Passes 1 to suspend the speaker and 0 to wake it, and returns whether the command
        // succeeded, so callers can check it.
        auto suspend = [&](bool on) {
            return SpeechFixture::run(
                QStringLiteral("pactl"),
                {QStringLiteral("suspend-sink"), speaker, on ? QStringLiteral("1") : QStringLiteral("0")});
        };
        QVERIFY(suspend(true));
        // The speaker belongs to the sound server and not to this test. If a check fails while it
        // is suspended, it has to be woken or the tests after this one would hear nothing.
        auto resume = qScopeGuard([&] { suspend(false); });
        state.play();
        // Nothing here asks for a pause; the state has to notice by itself that its output is
        // making no progress.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isPlaying(), 10000);
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QToolButton>(view, "playPauseButton")),
                 QStringLiteral("play.circle.fill"));
        QVERIFY(!state.isTicking());

        // The guard would discard the result of waking the speaker, so it is dismissed and the
        // call made directly, where a failure is reported.
        resume.dismiss();
        QVERIFY(suspend(false));
        Microphone mic;
        state.play();
        QVERIFY(state.isPlaying());
        QVERIFY(mic.hearsAbove(speechLevel));
        // play() sets the playing state at once, before the output has proved anything. Asking
        // again after the tone was heard shows that the state did not give up a second time.
        QVERIFY(state.isPlaying());
        state.pause();
    }

    void aTimePastTheRecordingStopsAtItsEnd() {
        // The recognizer's clock runs on past the recording's end; such a row's time must not play the
        // meeting from its start.
        std::unique_ptr<PostMeetingView> review;
        // The first time lies inside the 95.4 seconds of tone and the second 24.6 seconds past it.
        openToneReview(review, {5.0, 120.0});
        if (QTest::currentTestFailed())
            return;
        AudioPlayerState* state = reviewPart::audioPlayerState(*review);
        QTextBrowser* preview = reviewPart::transcriptPreview(*review);
        // The late row is tried from a paused player first and then from a running one. The first
        // pass leaves the position at the end, so the second clicks the 5.0 row to get playback
        // going again.
        for (bool whilePlaying : {false, true}) {
            if (whilePlaying) {
                pointAndClick(preview->viewport(), previewTimePoint(preview, 0));
                QTRY_VERIFY(state->isPlaying());
            }
            pointAndClick(preview->viewport(), previewTimePoint(preview, 1));
            QTRY_VERIFY_WITH_TIMEOUT(!state->isPlaying(), 3000);
            // Being stopped is not enough, since the paused pass starts out that way. The position
            // at the full duration shows that the click was acted on.
            QCOMPARE(state->currentTime(), state->duration());
            QCOMPARE(namedChild<QLabel>(reviewPart::audioPlayerView(*review), "positionLabel")->text(),
                     QStringLiteral("01:35"));
        }
    }

    void aFileThatIsNotAudio() {
        const QString notAudio = path(QStringLiteral("notes.m4a"));
        {
            // The inner scope closes the file, which writes its buffered bytes to disk before the
            // player opens it.
            QFile file(notAudio);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("These are my notes, not a recording.\n");
        }
        m_rig = std::make_unique<ContentViewRig>();
        MeetingSession session;
        session.audioFileURL = QUrl::fromLocalFile(notAudio);
        // One row is needed so that the check for missing time links at the end has something that
        // could have carried one.
        session.utterances = {{QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Hi."), 1.0}};
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, session);
        PostMeetingView review(*m_rig->sessionManager, *m_rig->settings);
        AudioPlayerView* bar = reviewPart::audioPlayerView(review);
        QVERIFY(bar);
        QTRY_VERIFY_WITH_TIMEOUT(reviewPart::audioPlayerState(review)->loadFailed(), loadTimeoutMs);
        QVERIFY(!namedChild<QLabel>(*bar, "unavailableLabel")->isHidden());
        QCOMPARE(namedChild<QLabel>(*bar, "unavailableLabel")->text(),
                 QStringLiteral("Unable to load audio"));
        // The casts give the braced list a single element type; a range-for cannot deduce one from
        // a mix of button and slider pointers.
        for (QWidget* control : {static_cast<QWidget*>(namedChild<QToolButton>(*bar, "playPauseButton")),
                                 static_cast<QWidget*>(namedChild<QSlider>(*bar, "positionSlider")),
                                 static_cast<QWidget*>(namedChild<QToolButton>(*bar, "forwardButton")),
                                 static_cast<QWidget*>(namedChild<QToolButton>(*bar, "rewindButton")),
                                 static_cast<QWidget*>(namedChild<QToolButton>(*bar, "stopButton"))})
            QVERIFY(!control->isEnabled());
        // Calls the model directly, past the disabled button, to show that play() has no effect
        // without a loaded player.
        reviewPart::audioPlayerState(review)->play();
        QVERIFY(!reviewPart::audioPlayerState(review)->isPlaying());
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QToolButton>(*bar, "playPauseButton")),
                 QStringLiteral("play.circle.fill"));
        reviewPart::previewToggle(review)->click();
        // The row itself may still be listed, but a time that cannot be played must not be offered
        // as a link.
        QVERIFY(!reviewPart::transcriptPreview(review)->document()->toHtml().contains(
            QStringLiteral("nuvra-time")));
    }

    void anotherMeetingStopsThePlayback() {
        m_rig = std::make_unique<ContentViewRig>();
        MeetingSession session;
        session.audioFileURL = QUrl::fromLocalFile(m_speech);
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, session);
        PostMeetingView review(*m_rig->sessionManager, *m_rig->settings);
        // A QPointer turns null when its object is destroyed, so the test can ask about the old
        // state after the session changes without touching freed memory.
        QPointer<AudioPlayerState> first = reviewPart::audioPlayerState(review);
        QTRY_VERIFY_WITH_TIMEOUT(first->hasPlayer(), loadTimeoutMs);
        first->play();
        MeetingSession other;
        other.audioFileURL = QUrl::fromLocalFile(m_caf);
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, other);
        // Checked with no event loop in between: the old player has to be gone by the time the
        // session change returns, while it was still playing.
        QVERIFY(!first);
        QVERIFY(reviewPart::audioPlayerState(review));
        QCOMPARE(reviewPart::audioPlayerState(review)->url(), QUrl::fromLocalFile(m_caf));
        QVERIFY(!reviewPart::audioPlayerState(review)->isPlaying());
        // A session without an audio file leaves the review with neither a state nor a bar.
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, MeetingSession{});
        QVERIFY(!reviewPart::audioPlayerState(review));
        QVERIFY(!reviewPart::audioPlayerView(review));
        Microphone mic;
        QVERIFY(QTest::qWaitFor([&] { return mic.level(100) < silenceLevel; }, 5000));
        const double quiet = mic.level(600);
        QVERIFY2(quiet < silenceLevel, qPrintable(QString::number(quiet)));
    }

    void noSoundAfterNewMeeting() {
        m_rig = std::make_unique<ContentViewRig>();
        MeetingSession session;
        session.audioFileURL = QUrl::fromLocalFile(m_speech);
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, session);
        SessionManagerTestSeam::setMeetingFileURL(*m_rig->sessionManager,
                                                  QUrl::fromLocalFile(path(QStringLiteral("m.md"))));
        auto content = m_rig->makeView();
        // Set after the content view exists, so the review screen has to come from the view
        // reacting to the phase.
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, Phase::review);
        // The cast gives null when some other screen is showing, which the next check reports.
        auto* review = qobject_cast<PostMeetingView*>(test::phaseScreen(*content));
        QVERIFY(review);
        QTRY_VERIFY_WITH_TIMEOUT(reviewPart::audioPlayerState(*review)->hasPlayer(), loadTimeoutMs);
        Microphone mic;
        reviewPart::audioPlayerState(*review)->play();
        QVERIFY(reviewPart::audioPlayerState(*review)->isPlaying());
        // The sound must be present first, or the silence checked after the click would prove
        // nothing.
        QVERIFY(mic.hearsAbove(speechLevel));
        // From here on only the session manager and the microphone are used, because the review
        // may not outlast the change of phase.
        QTest::mouseClick(reviewPart::newMeetingButton(*review), Qt::LeftButton);
        QCOMPARE(m_rig->sessionManager->phase(), Phase::idle);
        QVERIFY(QTest::qWaitFor([&] { return mic.level(100) < silenceLevel; }, 5000));
        const double after = mic.level(800);
        QVERIFY2(after < silenceLevel, qPrintable(QString::number(after)));
    }
};

// The moc include has to follow the class, because Q_OBJECT is used in a source file and the
// generated code needs the full definition.
NUVRA_TEST(AudioPlayerTest)
#include "AudioPlayerTest.moc"
