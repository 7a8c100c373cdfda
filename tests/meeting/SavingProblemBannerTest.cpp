// The warning on the recording screen while the disk refuses part of the meeting, and the review's
// word that the recording is incomplete.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "FullDisk.h"
#include "NamedChild.h"
#include "ScriptedRecognitionEngine.h"
#include "SessionManagerTestSeam.h"
#include "StandInEnvironment.h"
#include "TestRunner.h"

#include "core/ConsentStore.h"
#include "engine/LoopTask.h"
#include "meeting/MaterialPanel.h"
#include "meeting/SavingProblemBanner.h"
#include "ui/RecordingActions.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Phase = SessionManager::Phase;

SavingProblemBanner* savingBannerOf(const ContentView& view) {
    return test::phaseScreen(view) ? test::phaseScreen(view)->findChild<SavingProblemBanner*>() : nullptr;
}

// Stops the recording and waits for its loops, which end on a later turn of the event loop.
void stopAndSettle(ContentViewRig& rig) {
    SessionManager& manager = *rig.sessionManager;
    const QList<std::shared_ptr<LoopTask>> loops = {manager.audioFeedTask(), manager.transcriptTask(),
                                                    manager.suggestionTask()};
    QCoro::waitFor(manager.stopRecording(*rig.settings));
    (void)QTest::qWaitFor(
        [&] {
            return std::all_of(loops.begin(), loops.end(),
                               [](const auto& loop) { return !loop || loop->isFinished(); });
        },
        10000);
}

} // namespace

class SavingProblemBannerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One small disk holds both the recordings and the preferences, and fills during the meeting:
    // the banner says at once what is not being kept and why, the words are still transcribed, the
    // crash copy's line goes once space is back and a copy is written, and the review says the
    // recording is incomplete.
    void aDiskThatFillsIsShownWhileRecording() {
        FullDisk disk;
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        const QString recordings = disk.filePath(QStringLiteral("recordings"));
        QVERIFY(QDir().mkpath(recordings));
        const UserDefaults preferences(disk.filePath(QStringLiteral("Nuvra.json")));
        recordRecordingConsent(preferences);

        ContentViewRig rig;
        rig.completeOnboarding();
        rig.settings->setAudioStorageURL(QUrl::fromLocalFile(recordings));
        rig.settings->setAudioRecordingEnabled(true);
        rig.audio = std::make_shared<FakeAudioSystem>();
        std::shared_ptr<ScriptedRecognitionEngine> recognition;
        SessionManager::Environment environment = standInEnvironment(
            rig.audio, preferences, rig.folder,
            [&recognition](const std::shared_ptr<ScriptedRecognitionEngine>& made) { recognition = made; });
        environment.crashRecoveryInterval = std::chrono::milliseconds(100);
        rig.recording.reset();
        rig.sessionManager = std::make_unique<SessionManager>(std::move(environment));
        rig.recording =
            std::make_unique<RecordingActions>(*rig.sessionManager, *rig.settings, rig.notifications);

        auto view = rig.makeView();
        view->resize(1100, 700);
        view->show();
        rig.sessionManager->startRecording(*rig.settings, QStringLiteral("Budget review"));
        QVERIFY(rig.waitForRecordingSetUp());
        QVERIFY(rig.sessionManager->audioRecorder());
        SavingProblemBanner* banner = savingBannerOf(*view);
        QVERIFY(banner);
        QVERIFY(!banner->isVisible());
        // A first copy while there is room.
        QTRY_VERIFY(preferences.contains(QString::fromLatin1(CrashRecovery::sessionKey)));

        QVERIFY(disk.fill());
        QVERIFY(rig.audio->sources.last()->deliver(constantBuffer(0.2f)));
        QTRY_VERIFY(banner->isVisible());
        auto* audioLine = namedChild<QLabel>(*banner, "audioFileText");
        auto* copyLine = namedChild<QLabel>(*banner, "crashCopyText");
        QTRY_VERIFY(audioLine->isVisible() && copyLine->isVisible());
        QCOMPARE(audioLine->textFormat(), Qt::PlainText);
        QVERIFY2(
            audioLine->text().startsWith(QStringLiteral("Part of the recording could not be written to ")) &&
                audioLine->text().contains(QStringLiteral("No space left on device")) &&
                audioLine->text().endsWith(QStringLiteral(" The transcript goes on.")),
            qPrintable(audioLine->text()));
        QVERIFY2(copyLine->text().startsWith(
                     QStringLiteral("The crash backup of this meeting could not be updated. ")) &&
                     copyLine->text().contains(QStringLiteral("No space left on device")),
                 qPrintable(copyLine->text()));

        // The meeting goes on: words still reach the transcript.
        QVERIFY(recognition);
        recognition->deliver(QStringLiteral("the budget holds until march"), true, 2.0);
        QTRY_COMPARE(rig.sessionManager->session().utterances.size(), 1);
        QCOMPARE(rig.sessionManager->phase(), Phase::recording);

        // Whole and inside the screen, beside the panels rather than over them.
        QWidget* screen = test::phaseScreen(*view);
        auto* panel = namedChild<MaterialPanel>(*banner, "panel");
        QTRY_VERIFY(panel->width() > 0);
        QVERIFY(screen->rect().contains(rectIn(panel, screen)));
        QVERIFY(audioLine->height() >= audioLine->heightForWidth(audioLine->width()));
        QVERIFY(saveScreens(*view, QStringLiteral("recording-disk-full")));

        // Room again: the next copy is written and its line goes; the audio file stays incomplete.
        disk.free();
        QTRY_VERIFY_WITH_TIMEOUT(!copyLine->isVisible(), 10000);
        QVERIFY(banner->isVisible());
        QVERIFY(audioLine->isVisible());

        stopAndSettle(rig);
        QTRY_COMPARE(rig.sessionManager->phase(), Phase::review);
        QLabel* note = nullptr;
        QTRY_VERIFY((note = test::phaseScreen(*view)->findChild<QLabel*>(
                         QStringLiteral("incompleteRecordingNote"))) != nullptr &&
                    note->isVisible());
        QCOMPARE(note->textFormat(), Qt::PlainText);
        QVERIFY2(
            note->text().startsWith(QStringLiteral("The recording is incomplete. Part of the recording")),
            qPrintable(note->text()));
        QVERIFY(saveScreens(*view, QStringLiteral("review-recording-incomplete")));
    }

    // Nothing to tell: no banner, and no note in the review.
    void nothingShowsWhileAllIsKept() {
        ContentViewRig rig;
        rig.recordOnStandIns();
        rig.giveConsent();
        auto view = rig.makeView();
        view->show();
        rig.sessionManager->startRecording(*rig.settings, QStringLiteral("Weekly sync"));
        QVERIFY(rig.waitForRecordingSetUp());
        SavingProblemBanner* banner = savingBannerOf(*view);
        QVERIFY(banner);
        QVERIFY(!banner->isVisible());
        stopAndSettle(rig);
        QTRY_COMPARE(rig.sessionManager->phase(), Phase::review);
        QLabel* note =
            test::phaseScreen(*view)->findChild<QLabel*>(QStringLiteral("incompleteRecordingNote"));
        QVERIFY(!note || !note->isVisible());
    }
};

NUVRA_TEST(SavingProblemBannerTest)
#include "SavingProblemBannerTest.moc"
