// The start of a recording and its set-up: consent, the permission prompts, the new session, the
// parts the set-up opens, and the ways the set-up can fail.
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "core/ConsentStore.h"
#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"
#include "engine/LoopTask.h"
#include "engine/SpeechRecognizer.h"
#include "engine/TranscriptLogger.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;
using StartError = SessionManager::StartError;

Q_DECLARE_METATYPE(nuvra::AuthorizationStatus)
Q_DECLARE_METATYPE(nuvra::MeetingTemplate)

namespace {

constexpr int noError = -1;

} // namespace

class SessionManagerStartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        const int speechError = int(StartError::speechNotAuthorized);
        const int microphoneError = int(StartError::microphoneNotAuthorized);
        QTest::newRow("speech denied")
            << S::denied << S::authorized << true << S::authorized << speechError << false << 0 << 0;
        QTest::newRow("speech restricted")
            << S::restricted << S::authorized << true << S::authorized << speechError << false << 0 << 0;
        // Speech is checked first, so its message wins, and nothing is asked.
        QTest::newRow("both denied") << S::denied << S::denied << true << S::authorized << speechError
                                     << false << 0 << 0;
        QTest::newRow("speech denied, microphone undecided")
            << S::denied << S::notDetermined << true << S::authorized << speechError << false << 0 << 0;
        QTest::newRow("microphone denied")
            << S::authorized << S::denied << true << S::authorized << microphoneError << false << 0 << 0;
        QTest::newRow("microphone restricted")
            << S::authorized << S::restricted << true << S::authorized << microphoneError << false << 0 << 0;
        QTest::newRow("microphone undecided, granted")
            << S::authorized << S::notDetermined << true << S::authorized << noError << true << 1 << 0;
        QTest::newRow("both undecided, both granted")
            << S::notDetermined << S::notDetermined << true << S::authorized << noError << true << 1 << 1;
        QTest::newRow("microphone undecided, refused")
            << S::authorized << S::notDetermined << false << S::authorized << noError << false << 1 << 0;
        QTest::newRow("speech undecided, granted")
            << S::notDetermined << S::authorized << true << S::authorized << noError << true << 0 << 1;
        QTest::newRow("speech undecided, refused")
            << S::notDetermined << S::authorized << true << S::denied << noError << false << 0 << 1;
    }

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
        const MeetingSession before = manager->session();

        manager->startRecording(*rig.settings, QStringLiteral("Planning"));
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
            QTRY_COMPARE(rig.permissions->microphoneRequests + rig.permissions->speechRequests,
                         microphoneRequests + speechRequests);
            // Whatever the answer could set going has had its turn.
            QTest::qWait(200);
            QCOMPARE(manager->phase(), Phase::idle);
            QCOMPARE(manager->session(), before);
        }
        QCOMPARE(rig.permissions->microphoneRequests, microphoneRequests);
        QCOMPARE(rig.permissions->speechRequests, speechRequests);
        QCOMPARE(manager->startError().has_value(), error != noError);
        if (error != noError) {
            QCOMPARE(int(*manager->startError()), error);
            QCOMPARE(int(*manager->permissionStartError()), error);
        }
    }

    void missingConsentChangesNothing() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.scope.defaults().remove(ConsentKeys::recordingConsentAcknowledged);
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
        QCOMPARE(sessionChanged.count(), 0);
        QVERIFY(rig.audio->sources.isEmpty());
    }

    void aStartIsRecordingAtOnceWithTheNewSession() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        const QMap<QString, QString> saved{{QStringLiteral("Speaker 2"), QStringLiteral("Dana")}};
        rig.settings->setSavedSpeakerNames(saved);
        rig.settings->setCaptureMode(CaptureMode::memo);
        auto manager = rig.makeManager();
        const QUuid blankID = manager->session().id;
        QCOMPARE(manager->session().captureMode, CaptureMode::call);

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
        QTRY_VERIFY(rig.recognition->isRecognizing());
        QTRY_VERIFY(manager->crashRecovery().isAutoSaving());
        QTRY_VERIFY(rig.sounds->played.contains(QStringLiteral("Morse")));
    }

    void aStartWhileRecordingDoesNothing() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("First"));
        QVERIFY(waitForSetUp(*manager));
        const MeetingSession first = manager->session();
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
        rig.useVault();
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("Finishing"));
        QVERIFY(waitForSetUp(*manager));
        MeetingSession withWords = manager->session();
        withWords.utterances.append(
            Utterance{QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Ship it on Friday."), 1.0});
        SessionManagerTestSeam::setSession(*manager, withWords);

        QCoro::Task<> stopping = manager->stopRecording(*rig.settings);
        QTRY_COMPARE(manager->phase(), Phase::processing);
        manager->startRecording(*rig.settings, QStringLiteral("Too early"));
        QCOMPARE(manager->phase(), Phase::processing);
        QCOMPARE(manager->session().id, withWords.id);
        // A second stop meanwhile only notes that it came.
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::processing);

        QCoro::waitFor(std::move(stopping));
        QTest::qWait(100);
        QCOMPARE(manager->phase(), Phase::review);
        QCOMPARE(manager->session().id, withWords.id);
        QCOMPARE(manager->session().title, QStringLiteral("Finishing"));
        QCOMPARE(rig.audio->sources.size(), 1);
        QCOMPARE(rig.meetingFiles().size(), 1);
        QCOMPARE(rig.summaryRequests().size(), 1);
        QCOMPARE(rig.logMessages().filter(QStringLiteral("Phase → review")).size(), 1);
    }

    // A stop that comes while the set-up still opens the parts finds none to stop; the set-up must
    // not then start a recording nobody can end.
    void aStopDuringTheSetUpWins() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useAudioFolder();
        rig.recognition->prepareGate = std::make_shared<QSemaphore>();
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("Cut short"));
        // The set-up has opened the capture and now waits in the recognizer's model load.
        QTRY_COMPARE_WITH_TIMEOUT(rig.recognitionStarts->load(), 1, 10000);

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        rig.recognition->prepareGate->release();

        // The parts the set-up made are closed again rather than handed over.
        QTRY_VERIFY_WITH_TIMEOUT(rig.source()->stopCount >= 1, 10000);
        QTest::qWait(200);
        QCOMPARE(manager->phase(), Phase::review);
        QVERIFY(!manager->audioCapture());
        QVERIFY(!manager->speechRecognizer());
        QVERIFY(!manager->audioRecorder());
        QVERIFY(!manager->audioFeedTask());
        QVERIFY(!manager->transcriptTask());
        QVERIFY(!manager->suggestionTask());
        QVERIFY(!manager->crashRecovery().isAutoSaving());
        QVERIFY(!rig.recognition->isRecognizing());
        QVERIFY(!rig.scope.defaults().contains(CrashRecovery::sessionKey));
    }

    // A stop and a new start while the first set-up still loads the model: the late set-up must not
    // hand its parts to the recording that followed it.
    void aNewRecordingDuringTheLastOnesSetUpGetsOnlyItsOwnParts() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.recognition->prepareGate = std::make_shared<QSemaphore>();
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("First"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.recognitionStarts->load(), 1, 10000);
        QCoro::waitFor(manager->stopRecording(*rig.settings));

        manager->startRecording(*rig.settings, QStringLiteral("Second"));
        QCOMPARE(manager->phase(), Phase::recording);
        QTRY_COMPARE_WITH_TIMEOUT(rig.recognitionStarts->load(), 2, 10000);
        rig.recognition->prepareGate->release(2);

        QVERIFY(waitForSetUp(*manager));
        QCOMPARE(manager->session().title, QStringLiteral("Second"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.source(0)->stopCount >= 1, 10000);
        QTest::qWait(200);
        QCOMPARE(rig.audio->sources.size(), 2);
        QCOMPARE(rig.source(1)->stopCount, 0);
        QVERIFY(manager->audioCapture()->isCapturing());
        QCOMPARE(manager->phase(), Phase::recording);
        QVERIFY(rig.feed(*manager, 0.2f));
        QVERIFY(manager->audioLevel().rms > 0.19f);
    }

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
        QVERIFY(!manager->startError());
        QTRY_VERIFY(rig.sounds->played.contains(QStringLiteral("Morse")));
        QTest::qWait(100);
        QVERIFY(!manager->audioCapture());
        QVERIFY(!manager->audioFeedTask());
        QVERIFY(!manager->transcriptTask());
        QVERIFY(!manager->suggestionTask());
        QVERIFY(!manager->crashRecovery().isAutoSaving());
    }

    void recognitionThatFailsTwiceLeavesAnAudioOnlyRecording() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useAudioFolder();
        rig.recognitionStartFailures->store(2);
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("Deaf"));

        QVERIFY(waitForSetUp(*manager));
        QVERIFY(manager->speechRecognitionFailed());
        QCOMPARE(rig.recognitionStarts->load(), 2);
        QCOMPARE(manager->phase(), Phase::recording);
        QVERIFY(manager->audioCapture());
        QVERIFY(manager->audioRecorder());
        QVERIFY(manager->speechRecognizer());
        QVERIFY(!manager->audioFeedTask()->isFinished());
        QVERIFY(!manager->suggestionTask()->isFinished());
        QVERIFY(manager->crashRecovery().isAutoSaving());
        // The audio still reaches the file.
        QVERIFY(rig.feed(*manager, 0.3f));
        QTRY_VERIFY(manager->audioRecorder()->hasWritten());
    }

    void recognitionThatFailsOnceIsRetried() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.recognitionStartFailures->store(1);
        auto manager = rig.makeManager();
        QSignalSpy failedChanged(manager.get(), &SessionManager::speechRecognitionFailedChanged);
        manager->startRecording(*rig.settings, QStringLiteral("Second try"));

        QVERIFY(waitForSetUp(*manager));
        QCOMPARE(rig.recognitionStarts->load(), 2);
        QVERIFY(!manager->speechRecognitionFailed());
        QCOMPARE(failedChanged.count(), 0);
        QTRY_VERIFY(rig.recognition->isRecognizing());
    }

    void withoutAnAudioFolderTheRecordingGoesToTheTemporaryFolder() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.settings->setAudioRecordingEnabled(true);
        auto manager = rig.makeManager();
        manager->startRecording(*rig.settings, QStringLiteral("Loose audio"));
        QVERIFY(waitForSetUp(*manager));

        QVERIFY(manager->audioRecorder());
        const QFileInfo file(manager->audioRecorder()->fileURL().toLocalFile());
        QCOMPARE(file.absolutePath(), QFileInfo(rig.temporaryFolder).absoluteFilePath());
        const QRegularExpression name(QStringLiteral(
            "^nuvra_recording_([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\\.caf$"));
        const auto match = name.match(file.fileName());
        QVERIFY2(match.hasMatch(), qPrintable(file.fileName()));
        QVERIFY(!QUuid::fromString(match.captured(1)).isNull());
        QVERIFY(SessionManager::newRecordingFileName() != SessionManager::newRecordingFileName());
    }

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
        QTest::newRow("single speaker, interview")
            << true << MeetingTemplate::interview << SpeechRecognizer::singleSpeakerPause;
    }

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

    void speakerChangePauseByTemplate() {
        QFETCH(MeetingTemplate, meetingTemplate);
        QFETCH(double, pause);
        QCOMPARE(SessionManager::speakerChangePause(meetingTemplate), pause);
    }
};

NUVRA_TEST(SessionManagerStartTest)
#include "SessionManagerStartTest.moc"
