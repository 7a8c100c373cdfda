// The start of a recording and its set-up: consent, the permission prompts, the new session, the
// parts the set-up opens, and the ways the set-up can fail.
#include "RecognitionTestKit.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "core/ConsentStore.h"
#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"
#include "engine/LoopTask.h"
#include "engine/PocketSphinxEngine.h"
#include "engine/SpeechRecognizer.h"
#include "engine/TranscriptLogger.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;
using StartError = SessionManager::StartError;

// Checks how a recording begins: what may refuse it, what holds as soon as the call returns, what
// the set-up opens afterwards, and what is left when a part fails or a stop comes early. Most
// tests use the rig's scripted recognition and audio; two put real recognition behind a delayed
// model load and feed it spoken audio in real time through the helpers below. A start is followed
// by waitForSetUp wherever a test needs the opened parts, because startRecording returns before
// they exist. The two metatype declarations let the data tables carry these types as columns.
Q_DECLARE_METATYPE(nuvra::AuthorizationStatus)
Q_DECLARE_METATYPE(nuvra::MeetingTemplate)

namespace {

// Stands in the table's error column for a start that reports no StartError; the other rows hold
// the enum value cast to int.
constexpr int noError = -1;

// Real recognition whose model takes a while to load, as on a busy machine; it counts the audio it is
// given and says when it became ready.
class SlowModelEngine final : public RecognitionEngine {
public:
    SlowModelEngine(std::shared_ptr<RecognitionEngine> engine, std::chrono::milliseconds loadTime)
        : m_engine(std::move(engine))
        , m_loadTime(loadTime) {}

    // The sleep blocks the thread that loads the model, just as a long load would, and the real
    // load follows it. The flag goes up once the load has ended, whatever its result, and the
    // result itself is passed on unchanged.
    Result<void, SpeechRecognizerError> prepare() override {
        std::this_thread::sleep_for(m_loadTime);
        auto prepared = m_engine->prepare();
        ready = true;
        return prepared;
    }
    // The callbacks go straight to the wrapped engine, so its results reach the recognizer without
    // passing through this class.
    void begin(Callbacks callbacks) override { m_engine->begin(std::move(callbacks)); }
    void append(const AudioBuffer& audio) override {
        // Counted before the audio is passed on, so the sum tells what was handed over and not
        // what was recognized. A block of 1024 frames at 48 kHz adds about 0.021 seconds.
        appendedSeconds += double(audio.frameCount()) / audio.sampleRate;
        m_engine->append(audio);
    }
    void finish() override { m_engine->finish(); }
    void cancel() override { m_engine->cancel(); }

    // Atomic because the test reads it from its own thread while the load may still be running on
    // another.
    std::atomic<bool> ready = false;
    // On the recognizer's thread only.
    double appendedSeconds = 0;

private:
    std::shared_ptr<RecognitionEngine> m_engine;
    std::chrono::milliseconds m_loadTime;
};

// The environment's recognizer made as the real one behind a model load of `loadTime`; `engine` holds
// it once the manager has made it.
void loadModelSlowly(SessionManager::Environment& environment, std::shared_ptr<SlowModelEngine>& engine,
                     std::chrono::milliseconds loadTime) {
    // The factory keeps a reference to the caller's pointer and writes to it when the manager asks
    // for an engine. That pointer must therefore outlive the environment and the manager made from
    // it, which is why the tests declare it first.
    environment.recognitionEngineFactory =
        [&engine, loadTime](
            const QString& locale) -> Result<std::shared_ptr<RecognitionEngine>, SpeechRecognizerError> {
        auto real = PocketSphinxEngine::factory()(locale);
        // An engine that cannot be made is reported as it is, and the caller's pointer stays
        // unset.
        if (!real)
            return real.error();
        engine = std::make_shared<SlowModelEngine>(*real, loadTime);
        return std::shared_ptr<RecognitionEngine>(engine);
    };
}

// Starts a recording (sinceStart counts from the press) and returns once the microphone is open and
// `speechFromMs` has passed since Start, later if the microphone took longer: where the test's
// speech begins. False if the microphone never opened.
bool startUntilSpeech(SessionManager& manager, RecordingRig& rig, const QString& title,
                      QElapsedTimer& sinceStart, qint64 speechFromMs) {
    manager.startRecording(*rig.settings, title);
    sinceStart.start();
    // The first half must come first: there is no source to ask for its startCount until the audio
    // system has made one. The wait keeps the event loop running, which the set-up needs to get
    // on.
    if (!QTest::qWaitFor([&rig] { return !rig.audio->sources.isEmpty() && rig.source()->startCount == 1; },
                         10000))
        return false;
    // With speech due at 500 ms and the microphone open after 180, this waits 320 ms. If the
    // opening took 700 ms, the difference is negative and is held at 0, so the speech starts late
    // but at once.
    QTest::qWait(int(std::max<qint64>(0, speechFromMs - sinceStart.elapsed())));
    return true;
}

// Hands the blocks to the capture source at the pace a 48 kHz microphone delivers them, from now;
// true once every block was handed over and taken.
bool speakAtMicrophonePace(RecordingRig& rig, const QList<AudioBuffer>& blocks, int timeoutMs) {
    QElapsedTimer speaking;
    speaking.start();
    qsizetype delivered = 0;
    bool taken = true;
    QTimer pace;
    pace.setInterval(5);
    // The lambda refers to locals of this function. The timer is a local too and ends with them,
    // so it cannot fire after they are gone.
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // The number of blocks due comes from the elapsed time and not from the number of ticks,
        // so a late tick is made up for and the pace does not drift. After one second it equals
        // 48000 frames divided by the frames in a buffer.
        const double due = double(speaking.elapsed()) / 1000.0 * 48000.0 / AudioCapture::framesPerBuffer;
        // With 2.3 blocks due, the blocks 0, 1 and 2 have been handed over. In the line below,
        // deliver stands before taken, so a refused block does not keep the later ones from being
        // delivered.
        for (; delivered < blocks.size() && double(delivered) < due; ++delivered)
            taken = rig.source()->deliver(blocks.at(delivered)) && taken;
    });
    pace.start();
    // The wait runs the event loop, and that is what lets the timer fire. An empty list counts as
    // delivered at once.
    const bool all = QTest::qWaitFor([&] { return delivered == blocks.size(); }, timeoutMs);
    pace.stop();
    return all && taken;
}

} // namespace

class SessionManagerStartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row gives the two permissions as they stand, the answers the prompts would give, and then
    // what is expected: the error, whether it records, and how often each prompt was shown. The
    // answers are filled in even where nothing may be asked; there they must have no effect.
    void permissionsDecideTheStart_data() {
        QTest::addColumn<AuthorizationStatus>("speech");
        QTest::addColumn<AuthorizationStatus>("microphone");
        QTest::addColumn<bool>("microphoneAnswer");
        QTest::addColumn<AuthorizationStatus>("speechAnswer");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("records");
        QTest::addColumn<int>("microphoneRequests");
        QTest::addColumn<int>("speechRequests");
        using S = AuthorizationStatus;
        // Cast to int so that the column can also hold noError.
        const int speechError = int(StartError::speechNotAuthorized);
        const int microphoneError = int(StartError::microphoneNotAuthorized);
        QTest::newRow("speech denied")
            << S::denied << S::authorized << true << S::authorized << speechError << false << 0 << 0;
        QTest::newRow("speech restricted")
            << S::restricted << S::authorized << true << S::authorized << speechError << false << 0 << 0;
        // Speech is checked first, so its message wins, and nothing is asked.
        QTest::newRow("both denied") << S::denied << S::denied << true << S::authorized << speechError
                                     << false << 0 << 0;
        // The microphone could still be asked about, but the start is already lost, so the user
        // must not see a prompt.
        QTest::newRow("speech denied, microphone undecided")
            << S::denied << S::notDetermined << true << S::authorized << speechError << false << 0 << 0;
        QTest::newRow("microphone denied")
            << S::authorized << S::denied << true << S::authorized << microphoneError << false << 0 << 0;
        QTest::newRow("microphone restricted")
            << S::authorized << S::restricted << true << S::authorized << microphoneError << false << 0 << 0;
        QTest::newRow("microphone undecided, granted")
            << S::authorized << S::notDetermined << true << S::authorized << noError << true << 1 << 0;
        // Both prompts are needed here, each exactly once, before the recording begins.
        QTest::newRow("both undecided, both granted")
            << S::notDetermined << S::notDetermined << true << S::authorized << noError << true << 1 << 1;
        // A refusal given at the prompt leaves no startError, unlike a permission that was already
        // denied before the start. The last row expects the same for speech.
        QTest::newRow("microphone undecided, refused")
            << S::authorized << S::notDetermined << false << S::authorized << noError << false << 1 << 0;
        QTest::newRow("speech undecided, granted")
            << S::notDetermined << S::authorized << true << S::authorized << noError << true << 0 << 1;
        QTest::newRow("speech undecided, refused")
            << S::notDetermined << S::authorized << true << S::denied << noError << false << 0 << 1;
    }

    // Sets the fake permissions from the row, starts, and compares the outcome. Rows that ask have
    // to wait for the answer, so their state is looked at twice: right after the call and once
    // things have settled.
    void permissionsDecideTheStart() {
        QFETCH(AuthorizationStatus, speech);
        QFETCH(AuthorizationStatus, microphone);
        QFETCH(bool, microphoneAnswer);
        QFETCH(AuthorizationStatus, speechAnswer);
        QFETCH(int, error);
        QFETCH(bool, records);
        QFETCH(int, microphoneRequests);
        QFETCH(int, speechRequests);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.permissions->speech = speech;
        rig.permissions->microphone = microphone;
        rig.permissions->microphoneAnswer = microphoneAnswer;
        rig.permissions->speechAnswer = speechAnswer;
        auto manager = rig.makeManager();
        // A copy of the blank session, so that a start that does not go through can be shown to
        // have changed no part of it.
        const MeetingSession before = manager->session();

        manager->startRecording(*rig.settings, QStringLiteral("Planning"));
        // Nothing has returned to the event loop since the call, so this sees the state between
        // the question and the answer.
        if (microphoneRequests + speechRequests > 0) {
            // A start that has to ask builds nothing until the answer is in.
            QCOMPARE(manager->phase(), Phase::idle);
            QCOMPARE(manager->session(), before);
        }
        if (records) {
            QTRY_COMPARE_WITH_TIMEOUT(manager->phase(), Phase::recording, 10000);
            QCOMPARE(manager->session().title, QStringLiteral("Planning"));
            QVERIFY(waitForSetUp(*manager));
        } else {
            // Only the sum is awaited; the two counts are compared one by one further down. For
            // rows that ask nothing it holds at once, 0 against 0, and the pause after it does the
            // work.
            QTRY_COMPARE(rig.permissions->microphoneRequests + rig.permissions->speechRequests,
                         microphoneRequests + speechRequests);
            // Whatever the answer could set going has had its turn.
            QTest::qWait(200);
            QCOMPARE(manager->phase(), Phase::idle);
            QCOMPARE(manager->session(), before);
        }
        QCOMPARE(rig.permissions->microphoneRequests, microphoneRequests);
        QCOMPARE(rig.permissions->speechRequests, speechRequests);
        // Presence is compared first, because the optional may only be read when it holds a value.
        QCOMPARE(manager->startError().has_value(), error != noError);
        if (error != noError) {
            QCOMPARE(int(*manager->startError()), error);
            QCOMPARE(int(*manager->permissionStartError()), error);
        }
    }

    // Consent has to be checked before the permissions and before the session is replaced. Without
    // it the phase, the session and the audio stay as they were, and no error is reported.
    void missingConsentChangesNothing() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.scope.defaults().remove(ConsentKeys::recordingConsentAcknowledged);
        // Makes sure the removal took effect; with consent still in place the checks below would
        // be testing a different start.
        QVERIFY(!hasRecordingConsent(rig.scope.defaults()));
        // A refusal would be recorded if the permissions were looked at.
        rig.permissions->speech = AuthorizationStatus::denied;
        auto manager = rig.makeManager();
        const MeetingSession before = manager->session();
        QSignalSpy sessionChanged(manager.get(), &SessionManager::sessionChanged);

        manager->startRecording(*rig.settings, QStringLiteral("Planning"));
        QTest::qWait(100);
        QCOMPARE(manager->phase(), Phase::idle);
        QCOMPARE(manager->session(), before);
        QVERIFY(!manager->startError());
        // The signal is counted as well as the value compared, so a session that was changed and
        // then put back would be noticed.
        QCOMPARE(sessionChanged.count(), 0);
        QVERIFY(rig.audio->sources.isEmpty());
    }

    // Separates what startRecording must have done when it returns from what the set-up adds
    // later. The settings are given values that differ from the blank session, so that copying
    // them can be seen.
    void aStartIsRecordingAtOnceWithTheNewSession() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        const QMap<QString, QString> saved{{QStringLiteral("Speaker 2"), QStringLiteral("Dana")}};
        rig.settings->setSavedSpeakerNames(saved);
        rig.settings->setCaptureMode(CaptureMode::memo);
        auto manager = rig.makeManager();
        const QUuid blankID = manager->session().id;
        // The blank session is in call mode, so memo mode further down can only come from the
        // settings.
        QCOMPARE(manager->session().captureMode, CaptureMode::call);

        // The clock is not held here, so the start time is enclosed between two readings instead
        // of being compared with one value.
        const Date before = Date::now();
        manager->startRecording(*rig.settings, QStringLiteral("Roadmap review"));
        const Date after = Date::now();
        // All of this holds when the call returns, before any audio is opened.
        QCOMPARE(manager->phase(), Phase::recording);
        const MeetingSession& session = manager->session();
        QVERIFY(session.id != blankID);
        QCOMPARE(session.title, QStringLiteral("Roadmap review"));
        QCOMPARE(session.speakerNames, saved);
        QCOMPARE(session.captureMode, CaptureMode::memo);
        QVERIFY(session.startTime && *session.startTime >= before && *session.startTime <= after);
        QVERIFY(!session.endTime);
        QVERIFY(session.utterances.isEmpty());
        QVERIFY(!manager->audioCapture());
        QVERIFY(!manager->audioFeedTask());

        QVERIFY(waitForSetUp(*manager));
        QCOMPARE(rig.audio->sources.size(), 1);
        QCOMPARE(rig.source()->startCount, 1);
        // These follow the set-up in their own time, so each is awaited and not checked at once.
        QTRY_VERIFY(rig.recognition->isRecognizing());
        QTRY_VERIFY(SessionManagerTestSeam::crashRecovery(*manager).isAutoSaving());
        QTRY_VERIFY(rig.sounds->played.contains(QStringLiteral("Morse")));
    }

    // A second start during a recording must keep the meeting and its parts: the same session, the
    // same feed and still one source.
    void aStartWhileRecordingDoesNothing() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("First"));
        QVERIFY(waitForSetUp(*manager));
        const MeetingSession first = manager->session();
        // Comparing the feed itself shows that the loop was not replaced by another one that looks
        // the same.
        const auto feed = manager->audioFeedTask();

        manager->startRecording(*rig.settings, QStringLiteral("Second"));
        QTest::qWait(100);
        QCOMPARE(manager->phase(), Phase::recording);
        QCOMPARE(manager->session().id, first.id);
        QCOMPARE(manager->session().title, QStringLiteral("First"));
        QCOMPARE(manager->audioFeedTask(), feed);
        QCOMPARE(rig.audio->sources.size(), 1);
    }

    // The start may run in any phase but recording; while a stop still finishes the last meeting,
    // a new session would be overwritten by that stop's file and review.
    void aStartWhileAStopIsProcessingIsRefused() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // With a vault the stop has a meeting file and a summary to produce, which the counts at
        // the end rely on.
        rig.useVault();
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("Finishing"));
        QVERIFY(waitForSetUp(*manager));
        // The words are planted through the seam, so the meeting has something to write without
        // any audio being recognized.
        MeetingSession withWords = manager->session();
        withWords.utterances.append(
            Utterance{QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Ship it on Friday."), 1.0});
        SessionManagerTestSeam::setSession(*manager, withWords);

        // A QCoro task starts running when it is called, up to its first suspension. It is kept
        // instead of awaited, so that the test can act in the middle of the stop.
        QCoro::Task<> stopping = manager->stopRecording(*rig.settings);
        QTRY_COMPARE(manager->phase(), Phase::processing);
        manager->startRecording(*rig.settings, QStringLiteral("Too early"));
        QCOMPARE(manager->phase(), Phase::processing);
        QCOMPARE(manager->session().id, withWords.id);
        // A second stop meanwhile only notes that it came.
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        // The second stop returned while the first was still at work; it neither finished the
        // meeting nor moved the phase.
        QCOMPARE(manager->phase(), Phase::processing);

        // A QCoro task can be moved but not copied, and the wait takes it over.
        QCoro::waitFor(std::move(stopping));
        QTest::qWait(100);
        QCOMPARE(manager->phase(), Phase::review);
        QCOMPARE(manager->session().id, withWords.id);
        QCOMPARE(manager->session().title, QStringLiteral("Finishing"));
        QCOMPARE(rig.audio->sources.size(), 1);
        // One file, one summary and one move to review show that two stops and a refused start
        // still finished the meeting exactly once.
        QCOMPARE(rig.meetingFiles().size(), 1);
        QCOMPARE(rig.summaryRequests().size(), 1);
        QCOMPARE(rig.logMessages().filter(QStringLiteral("Phase → review")).size(), 1);
    }

    // A stop that comes while the set-up still loads the model waits for it and then finishes the
    // meeting like any other; a start pressed meanwhile must not take the stopping meeting's place.
    void aStopDuringTheSetUpFinishesTheMeeting() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        // The fake model load waits at this semaphore until the test releases it, so the stop is
        // sure to come during the load whatever the speed of the machine.
        rig.recognition->prepareGate = std::make_shared<QSemaphore>();
        // The words arrive only when recognition is told to finish. They can be in the transcript
        // only if the stop waited for the load and then finished recognition properly.
        rig.recognition->resultsAtFinish = {{QStringLiteral("the budget is approved"), true, 1.0}};
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("Cut short"));
        // The set-up has opened the capture and now waits in the recognizer's model load.
        QTRY_COMPARE_WITH_TIMEOUT(rig.recognitionStarts->load(), 1, 10000);

        bool stopped = false;
        // Runs the stop without awaiting it and notes when it ends. Everything is passed as a
        // parameter and nothing is captured, because the lambda object is gone after this
        // statement while the coroutine goes on, and captures would go with it. The locals it
        // refers to outlive it, as the test waits for the flag.
        [](SessionManager& manager, AppSettings& settings, bool& stopped) -> QCoro::Task<> {
            co_await manager.stopRecording(settings);
            stopped = true;
        }(*manager, *rig.settings, stopped);
        QCOMPARE(manager->phase(), Phase::processing);
        // Nothing said after the stop goes into the meeting.
        QCOMPARE(rig.source()->pauseCount, 1);
        manager->startRecording(*rig.settings, QStringLiteral("Next"));
        QCOMPARE(manager->session().title, QStringLiteral("Cut short"));
        // The gate is still shut, so a stop that had already ended would not have waited for the
        // model.
        QVERIFY(!stopped);

        // From here the load can end, and the stop that waits behind it goes on to the review.
        rig.recognition->prepareGate->release();
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 15000);
        QCOMPARE(manager->phase(), Phase::review);
        QCOMPARE(manager->session().title, QStringLiteral("Cut short"));
        QCOMPARE(manager->session().transcriptText(), QStringLiteral("You: the budget is approved"));
        QCOMPARE(rig.meetingFiles().size(), 1);
        QCOMPARE(rig.summaryRequests().size(), 1);
        QVERIFY(rig.source()->stopCount >= 1);
        // The set-up was still under way when the stop came. It must not leave behind any of the
        // parts or loops it had opened, or start them after the review.
        QVERIFY(!manager->audioCapture());
        QVERIFY(!manager->speechRecognizer());
        QVERIFY(!manager->audioFeedTask());
        QVERIFY(!manager->transcriptTask());
        QVERIFY(!manager->suggestionTask());
        QVERIFY(rig.suggestionRequests().isEmpty());
        QVERIFY(!SessionManagerTestSeam::crashRecovery(*manager).isAutoSaving());
        QVERIFY(!rig.recognition->isRecognizing());
        // A finished meeting must not leave its crash recovery entry in the defaults.
        QVERIFY(!rig.scope.defaults().contains(CrashRecovery::sessionKey));
    }

    // On a loaded machine the model can take longer to load than the user takes to say something and
    // press Stop. What the microphone heard until the stop is the meeting, and it reaches the vault.
    void wordsSpokenBeforeAStopDuringTheModelLoadAreWritten() {
        QTemporaryDir folder;
        // Takes the second sentence alone, which keeps the speech short enough to end before the
        // stop.
        const QString speech = SpeechFixture::speak({clearSentences().mid(1, 1), 0.5, 0.0, 48000, 1},
                                                    folder.path(), QStringLiteral("early"));
        QVERIFY(!speech.isEmpty());
        const QList<AudioBuffer> blocks = splitIntoBlocks(readAudioFile(speech));
        // Counted in whole blocks, since that is what the microphone delivers and what the engine
        // should receive in full.
        const double spokenSeconds = double(blocks.size()) * AudioCapture::framesPerBuffer / 48000.0;
        // The speech starts at 0.5 seconds and the stop comes at 5, so anything under 4 seconds
        // ends by 4.5 and leaves half a second to spare.
        QVERIFY2(spokenSeconds < 4.0, qPrintable(QString::number(spokenSeconds)));

        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        std::shared_ptr<SlowModelEngine> engine;
        SessionManager::Environment environment = rig.environment();
        // A load of 10 seconds cannot be over at the stop 5 seconds after the start, so all the
        // speech falls inside it.
        loadModelSlowly(environment, engine, std::chrono::seconds(10));
        // The manager is made directly and not by the rig, because the environment has been
        // changed. The handle's closer gets the settings.
        ManagerHandle manager(new SessionManager(environment), ManagerCloser{rig.settings.get()});

        // Speech from 0.5 s after Start, at the microphone's pace; Stop at 5 s.
        QElapsedTimer sinceStart;
        QVERIFY(startUntilSpeech(*manager, rig, QStringLiteral("Early stop"), sinceStart, 500));
        QVERIFY(speakAtMicrophonePace(rig, blocks, 30000));
        // Waits only for what is left of the 5 seconds. If the microphone opened late and they
        // have already passed, the stop follows at once.
        QTest::qWait(int(std::max<qint64>(0, 5000 - sinceStart.elapsed())));
        QVERIFY(engine);
        // A condition of the test itself: had the model been ready by now, the words would have
        // taken the ordinary way and the result would prove nothing about early speech.
        QVERIFY2(!engine->ready, "the model was ready before the stop");

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        // The stop returned only after the load had ended; otherwise the waiting audio could not
        // have been recognized.
        QVERIFY(engine->ready);
        // Compares the amount of audio first, so a failure here points to lost blocks and one
        // further down to the recognition or the file.
        QVERIFY2(qAbs(engine->appendedSeconds - spokenSeconds) < 0.05,
                 qPrintable(QStringLiteral("%1 s of %2 s").arg(engine->appendedSeconds).arg(spokenSeconds)));
        const QStringList files = rig.meetingFiles();
        QCOMPARE(files.size(), 1);
        QFile file(files.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList written = wordsOf(QString::fromUtf8(file.readAll()));
        // Two words of the sentence are enough. Real recognition may get others wrong, and the
        // test is about early speech reaching the file, not about accuracy.
        for (const QString& word : {QStringLiteral("need"), QStringLiteral("finish")})
            QVERIFY2(written.contains(word), qPrintable(written.join(u' ')));
    }

    // A microphone that will not start ends the attempt in idle and not in review. The session
    // keeps its title and start time and gets an end time, and no loop or automatic saving goes
    // on.
    void aFailedCaptureGoesBackToIdle() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.audio->script.startFailure = QStringLiteral("The microphone is unplugged.");
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("No microphone"));
        QTRY_COMPARE_WITH_TIMEOUT(manager->phase(), Phase::idle, 10000);
        QVERIFY(manager->session().startTime);
        QVERIFY(manager->session().endTime);
        QCOMPARE(manager->session().title, QStringLiteral("No microphone"));
        // The start itself was accepted and the failure came later, in the set-up, so it is not
        // reported as a startError.
        QVERIFY(!manager->startError());
        QTRY_VERIFY(rig.sounds->played.contains(QStringLiteral("Morse")));
        // Gives a loop that was started by mistake the time to appear before its absence is
        // checked.
        QTest::qWait(100);
        QVERIFY(!manager->audioCapture());
        QVERIFY(!manager->audioFeedTask());
        QVERIFY(!manager->transcriptTask());
        QVERIFY(!manager->suggestionTask());
        QVERIFY(!SessionManagerTestSeam::crashRecovery(*manager).isAutoSaving());
    }

    void recognitionThatFailsTwiceLeavesAnAudioOnlyRecording() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useAudioFolder();
        // Two failures use up the first attempt and its one retry. The count of 2 further down
        // also shows that no third attempt is made.
        rig.recognitionStartFailures->store(2);
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("Deaf"));

        QVERIFY(waitForSetUp(*manager));
        QVERIFY(manager->speechRecognitionFailed());
        QCOMPARE(rig.recognitionStarts->load(), 2);
        QCOMPARE(manager->phase(), Phase::recording);
        QVERIFY(manager->audioCapture());
        QVERIFY(manager->audioRecorder());
        // The recognizer stays in place although it failed, and the feed, the suggestions and the
        // automatic saving run on: only the transcript is lost.
        QVERIFY(manager->speechRecognizer());
        QVERIFY(!manager->audioFeedTask()->isFinished());
        QVERIFY(!manager->suggestionTask()->isFinished());
        QVERIFY(SessionManagerTestSeam::crashRecovery(*manager).isAutoSaving());
        // The audio still reaches the file.
        QVERIFY(rig.feed(*manager, 0.3f));
        QTRY_VERIFY(manager->audioRecorder()->hasWritten());
    }

    // A single failure must stay hidden from the user. The second attempt succeeds, and the failed
    // state is never signalled on the way.
    void recognitionThatFailsOnceIsRetried() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.recognitionStartFailures->store(1);
        auto manager = rig.makeManager();
        // Watches for a flag that goes up and down again, which the final value alone would not
        // show.
        QSignalSpy failedChanged(manager.get(), &SessionManager::speechRecognitionFailedChanged);
        manager->startRecording(*rig.settings, QStringLiteral("Second try"));

        QVERIFY(waitForSetUp(*manager));
        QCOMPARE(rig.recognitionStarts->load(), 2);
        QVERIFY(!manager->speechRecognitionFailed());
        QCOMPARE(failedChanged.count(), 0);
        QTRY_VERIFY(rig.recognition->isRecognizing());
    }

    // The microphone is open before recognition is ready; what it hears meanwhile waits in the
    // capture's queue, so the first words of a meeting are transcribed whatever the model's load time.
    void wordsSpokenWhileTheModelLoadsAreTranscribed() {
        QTemporaryDir folder;
        const QString speech = SpeechFixture::speak({clearSentences().mid(0, 1), 1.0, 0.0, 48000, 1},
                                                    folder.path(), QStringLiteral("opening"));
        QVERIFY(!speech.isEmpty());
        const QList<AudioBuffer> blocks = splitIntoBlocks(readAudioFile(speech));
        QVERIFY(!blocks.isEmpty());

        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        std::shared_ptr<SlowModelEngine> engine;
        SessionManager::Environment environment = rig.environment();
        // The load takes 3 seconds and the speech begins at 0.3, so the opening words are spoken
        // while there is no recognition to take them.
        loadModelSlowly(environment, engine, std::chrono::seconds(3));
        ManagerHandle manager(new SessionManager(environment), ManagerCloser{rig.settings.get()});

        // The speech starts 0.3 s after Start (or once the microphone is open, should that take
        // longer) and goes on at the pace a microphone delivers it.
        QElapsedTimer sinceStart;
        QVERIFY(startUntilSpeech(*manager, rig, QStringLiteral("Opening words"), sinceStart, 300));
        QVERIFY(engine);
        QVERIFY2(!engine->ready, "the model was ready before the first word");
        QVERIFY(speakAtMicrophonePace(rig, blocks, 60000));
        // The set-up is complete only once the model has loaded, so it gets more time than usual.
        QVERIFY(waitForSetUp(*manager, 30000));

        // The loops are collected before the stop, because the manager lets go of its tasks when
        // it stops and their end could not be followed afterwards.
        const auto loops = recordingLoops(*manager);
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(loops), 30000);

        // Every block reached recognition, the ones from before it was ready included...
        const double spokenSeconds = double(blocks.size()) * AudioCapture::framesPerBuffer / 48000.0;
        QVERIFY2(qAbs(engine->appendedSeconds - spokenSeconds) < 0.05,
                 qPrintable(QStringLiteral("%1 s of %2 s").arg(engine->appendedSeconds).arg(spokenSeconds)));
        // ...and the opening words are in the transcript.
        QStringList heard;
        // The words of all utterances are put together, since recognition may split the sentence
        // and the two words may land in different parts.
        for (const Utterance& utterance : manager->session().utterances)
            heard += wordsOf(utterance.text);
        for (const QString& word : {QStringLiteral("project"), QStringLiteral("schedule")})
            QVERIFY2(heard.contains(word), qPrintable(heard.join(u' ')));
    }

    // Audio recording is switched on with no folder chosen. The file must go to the rig's
    // temporary folder, under a name that holds a fresh identifier.
    void withoutAnAudioFolderTheRecordingGoesToTheTemporaryFolder() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.settings->setAudioRecordingEnabled(true);
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("Loose audio"));
        QVERIFY(waitForSetUp(*manager));

        QVERIFY(manager->audioRecorder());
        const QFileInfo file(manager->audioRecorder()->fileURL().toLocalFile());
        // Both sides are turned into absolute paths, so a different spelling of the same folder
        // does not matter.
        QCOMPARE(file.absolutePath(), QFileInfo(rig.temporaryFolder).absoluteFilePath());
        // The identifier is written in capitals and without braces. The pattern checks its shape,
        // and parsing the captured part then shows that it is a real, non-null UUID.
        const QRegularExpression name(QStringLiteral(
            "^nuvra_recording_([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\\.caf$"));
        const auto match = name.match(file.fileName());
        QVERIFY2(match.hasMatch(), qPrintable(file.fileName()));
        QVERIFY(!QUuid::fromString(match.captured(1)).isNull());
        // Two names asked for in a row must differ, or one recording could take the place of
        // another.
        QVERIFY(SessionManager::newRecordingFileName() != SessionManager::newRecordingFileName());
    }

    // The transcript file depends on the vault, but the suggestions do not. No recorder is
    // expected either, since this test does not switch audio recording on.
    void withoutAVaultThereIsNoTranscriptFileButSuggestionsGoOn() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("No vault"));
        QVERIFY(waitForSetUp(*manager));

        QVERIFY(!manager->transcriptLogger());
        QVERIFY(manager->scopedURLs().isEmpty());
        QVERIFY(manager->suggestionEngine());
        QVERIFY(!manager->audioRecorder());
    }

    void withAVaultTheTranscriptGoesToItsMeetingsFolder() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        const QString vault = rig.useVault();
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("With vault"));
        QVERIFY(waitForSetUp(*manager));

        QVERIFY(manager->transcriptLogger());
        QCOMPARE(manager->transcriptLogger()->outputURL(), rig.settings->meetingsFolderURL());
        // The vault may be listed with or without a final slash; QUrl treats the two as different,
        // so both are accepted.
        QVERIFY(manager->scopedURLs().contains(QUrl::fromLocalFile(vault)) ||
                manager->scopedURLs().contains(QUrl::fromLocalFile(vault + QLatin1Char('/'))));
        QVERIFY(manager->suggestionEngine());
    }

    void singleSpeakerModeNeverPassesTheTurn_data() {
        QTest::addColumn<bool>("singleSpeaker");
        QTest::addColumn<MeetingTemplate>("meetingTemplate");
        QTest::addColumn<double>("pause");
        QTest::newRow("training") << false << MeetingTemplate::training << 5.5;
        QTest::newRow("one on one") << false << MeetingTemplate::oneOnOne << 2.0;
        // The interview template has a pause of its own, 4.0 in the table further down, so finding
        // singleSpeakerPause shows that the single speaker setting wins over the template.
        QTest::newRow("single speaker, interview")
            << true << MeetingTemplate::interview << SpeechRecognizer::singleSpeakerPause;
    }

    // The settings are made before the start, and the recognizer is read after the set-up, when it
    // exists and has received its values.
    void singleSpeakerModeNeverPassesTheTurn() {
        QFETCH(bool, singleSpeaker);
        QFETCH(MeetingTemplate, meetingTemplate);
        QFETCH(double, pause);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.settings->setSingleSpeakerMode(singleSpeaker);
        rig.settings->setMeetingTemplate(meetingTemplate);
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("Turns"));
        QVERIFY(waitForSetUp(*manager));
        QCOMPARE(manager->speechRecognizer()->speakerChangePauseThreshold(), pause);
        QCOMPARE(manager->speechRecognizer()->isSingleSpeaker(), singleSpeaker);
    }

    // The table fixes the pause in seconds after which another speaker is assumed, from 2.0 for
    // quick exchanges to 5.5 for training.
    void speakerChangePauseByTemplate_data() {
        QTest::addColumn<MeetingTemplate>("meetingTemplate");
        QTest::addColumn<double>("pause");
        QTest::newRow("general") << MeetingTemplate::general << 3.0;
        QTest::newRow("oneOnOne") << MeetingTemplate::oneOnOne << 2.0;
        QTest::newRow("standup") << MeetingTemplate::standup << 2.0;
        QTest::newRow("brainstorm") << MeetingTemplate::brainstorm << 3.0;
        QTest::newRow("interview") << MeetingTemplate::interview << 4.0;
        QTest::newRow("training") << MeetingTemplate::training << 5.5;
    }

    // The function is static and depends on the template alone, so no rig or manager is needed.
    void speakerChangePauseByTemplate() {
        QFETCH(MeetingTemplate, meetingTemplate);
        QFETCH(double, pause);
        QCOMPARE(SessionManager::speakerChangePause(meetingTemplate), pause);
    }
};

NUVRA_TEST(SessionManagerStartTest)
#include "SessionManagerStartTest.moc"
