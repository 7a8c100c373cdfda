// What a recording keeps when its disk fills, where it keeps it by default, and how long a meeting
// recovered after a crash or made from a dropped file lasts.
#include "FullDisk.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"
#include "engine/CrashRecovery.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <sndfile.h>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

std::optional<sf_count_t> framesIn(const QUrl& url) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(url.toLocalFile()).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);
    return info.frames;
}

} // namespace

class RecordingStorageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Recordings run to 660 MB an hour: by default they go to the disk, into a folder of the user's
    // own, never into the memory-backed runtime folder, which is there for them in every session.
    void recordingsGoToAPrivateFolderOnDisk() {
        const QString folder = AudioRecorder::defaultFolder();
        QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/nuvra/recordings"));
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty())
            QVERIFY(!folder.startsWith(runtime));
    }

    // The recordings folder fills, at the start or halfway: the user hears of it at once with the
    // reason, the transcript goes on, and the meeting in review still says its audio is incomplete.
    void aFullRecordingsFolderIsToldAtOnce_data() {
        QTest::addColumn<bool>("fullAtStart");
        QTest::newRow("fills during the meeting") << false;
        QTest::newRow("full when it starts") << true;
    }

    void aFullRecordingsFolderIsToldAtOnce() {
        QFETCH(bool, fullAtStart);
        FullDisk disk;
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.settings->setAudioStorageURL(QUrl::fromLocalFile(disk.path()));
        rig.settings->setAudioRecordingEnabled(true);
        if (fullAtStart)
            QVERIFY(disk.fill());
        auto manager = rig.makeManager();
        QSignalSpy told(manager.get(), &SessionManager::audioFileErrorChanged);
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Long meeting")));

        // 4 KB a block: the 64 KB disk is full well within a hundred of them.
        int fed = 0;
        while (manager->audioFileError().isEmpty() && fed < 100) {
            QVERIFY(rig.feed(*manager, 0.2f));
            ++fed;
        }
        const QString reason = manager->audioFileError();
        QVERIFY2(reason.contains(QStringLiteral("No space left on device")), qPrintable(reason));
        QCOMPARE(told.size(), 1);
        if (!fullAtStart)
            QVERIFY(manager->audioRecorder() && manager->audioRecorder()->hasWritten());

        // More audio meets the same full disk: the user was told once, and the meeting goes on.
        for (int i = 0; i < 5; ++i)
            QVERIFY(rig.feed(*manager, 0.2f));
        QCOMPARE(told.size(), 1);
        QCOMPARE(manager->phase(), Phase::recording);
        QVERIFY(rig.say(*manager, QStringLiteral("the transcript still grows")));

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        QCOMPARE(manager->audioFileError(), reason);
        QCOMPARE(manager->session().utterances.size(), 1);
        if (fullAtStart) {
            QVERIFY(!manager->session().audioFileURL);
        } else {
            // What fitted is kept and plays; the log says it is not the whole meeting.
            QVERIFY(manager->session().audioFileURL);
            const std::optional<sf_count_t> frames = framesIn(*manager->session().audioFileURL);
            QVERIFY(frames && *frames > 0 && *frames < sf_count_t(fed + 5) * 1024);
            QCOMPARE(rig.logMessages().filter(QStringLiteral("Audio saved incomplete to ")).size(), 1);
            QVERIFY(rig.logMessages().filter(QStringLiteral("Audio saved to ")).isEmpty());
        }

        // The next meeting starts with nothing to tell.
        manager->reset();
        QVERIFY(manager->audioFileError().isEmpty());
    }

    // A meeting recovered after a crash ends at the last moment anything of it was kept: the time of
    // its last copy, or the end of its recording where that ran on past the copy. Not its last words,
    // which come seconds before the end of most meetings.
    void aRecoveredMeetingEndsAtItsLastCapture_data() {
        QTest::addColumn<double>("copyAt");
        QTest::addColumn<int>("recordedFrames");
        QTest::addColumn<double>("expected");
        QTest::newRow("the copy outlasts the last words") << 21.0 << 0 << 21.0;
        QTest::newRow("the recording outlasts the copy") << 2.0 << 4 * 48000 << 4.0;
    }

    void aRecoveredMeetingEndsAtItsLastCapture() {
        QFETCH(double, copyAt);
        QFETCH(int, recordedFrames);
        QFETCH(double, expected);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        if (recordedFrames > 0)
            rig.useAudioFolder();
        const Date start = Date::now();
        rig.clock->heldAt = start;
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Interrupted")));
        SessionManagerTestSeam::upsertUtterance(
            *manager, {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Last words."), 1.5});
        if (recordedFrames > 0) {
            QVERIFY(rig.source()->deliver(constantBuffer(0.2f, recordedFrames)));
            QTRY_COMPARE(manager->audioRecorder()->framesWritten(), qint64(recordedFrames));
        }
        rig.clock->heldAt = start.addingSeconds(copyAt);

        // The next launch, while the interrupted one still holds its files as a crash leaves them;
        // the copies come every 100 ms, and one taken before the clock moved may still be landing.
        auto nextLaunch = rig.makeManager();
        const auto offeredDuration = [&] {
            const std::optional<MeetingSession> offered = nextLaunch->recoverableMeeting();
            return offered && offered->endTime && offered->utterances.size() == 1
                       ? offered->duration(Date::now())
                       : -1.0;
        };
        QTRY_VERIFY2(qAbs(offeredDuration() - expected) < 0.01,
                     qPrintable(QString::number(offeredDuration())));
    }
};

NUVRA_TEST(RecordingStorageTest)
#include "RecordingStorageTest.moc"
