// The manager going away while a recording runs or is still being set up, as when the application
// quits mid-meeting: nothing it started may live on without it.
#include "RecordingTestKit.h"
#include "TestRunner.h"

#include "engine/AudioCapture.h"
#include "engine/LoopTask.h"
#include "engine/SpeechRecognizer.h"

#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

class SessionManagerLifetimeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The loops hold the parts they work on; waiting on forever for parts nobody will stop, they
    // would keep them, and the microphone and recognizer with them, alive.
    void theLoopsEndWhenTheManagerGoes() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = std::make_unique<SessionManager>(rig.environment());
        manager->startRecording(*rig.settings, QStringLiteral("Quitting"));
        QVERIFY(waitForSetUp(*manager));
        QTRY_VERIFY(rig.recognition->isRecognizing());
        const std::shared_ptr<LoopTask> feed = manager->audioFeedTask();
        const std::shared_ptr<LoopTask> transcript = manager->transcriptTask();
        const std::shared_ptr<LoopTask> suggestions = manager->suggestionTask();
        const std::weak_ptr<SpeechRecognizer> recognizer = manager->speechRecognizer();
        const std::weak_ptr<AudioCapture> capture = manager->audioCapture();

        manager.reset();
        QTRY_VERIFY(feed->isFinished());
        QTRY_VERIFY(suggestions->isFinished());
        QTRY_VERIFY(capture.expired());
        QTRY_VERIFY(transcript->isFinished());
        QTRY_VERIFY(recognizer.expired());
    }

    void aSetUpWhoseManagerWentLetsItsPartsGo() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useAudioFolder();
        rig.recognition->prepareGate = std::make_shared<QSemaphore>();
        auto manager = std::make_unique<SessionManager>(rig.environment());
        manager->startRecording(*rig.settings, QStringLiteral("Quitting early"));
        // The set-up has opened the capture and waits in the recognizer's model load.
        QTRY_COMPARE_WITH_TIMEOUT(rig.recognitionStarts->load(), 1, 10000);

        manager.reset();
        rig.recognition->prepareGate->release();
        QTRY_VERIFY_WITH_TIMEOUT(rig.source()->stopCount >= 1, 10000);
        QTest::qWait(200);
        QVERIFY(!rig.recognition->isRecognizing());
        QCOMPARE(rig.recognitionStarts->load(), 1);
    }
};

NUVRA_TEST(SessionManagerLifetimeTest)
#include "SessionManagerLifetimeTest.moc"
