// The crash-recovery copy: when it is written, what recovery gives back and leaves behind, and that a
// recording process killed outright leaves its last copy for the next launch.
#include "FullDisk.h"
#include "TestRunner.h"

#include "engine/CrashRecovery.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <thread>

using namespace nuvra;
using namespace std::chrono_literals;

namespace {

MeetingSession meeting(const QString& title) {
    MeetingSession session;
    session.title = title;
    session.startTime = Date::now();
    session.utterances.append({QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Hello."), 1.5});
    return session;
}

// The utterances of the copy in the preferences file as the disk holds it; the stores of this process
// share one copy in memory that may hold more. -1 without a copy.
qsizetype utterancesOnDisk(const QString& path) {
    QFile file(path);
    QSettings::SettingsMap stored;
    if (!file.open(QIODevice::ReadOnly) || !UserDefaults::readFile(file, stored))
        return -1;
    const Result<MeetingSession> copy =
        MeetingSession::decode(stored.value(QString::fromLatin1(CrashRecovery::sessionKey)).toByteArray());
    return copy ? copy->utterances.size() : -1;
}

} // namespace

class CrashRecoveryTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    int m_files = 0;

    // A preferences file of the test's own, fresh for every call.
    UserDefaults freshDefaults() {
        return UserDefaults(m_folder.filePath(QStringLiteral("prefs-%1.json").arg(++m_files)));
    }

private Q_SLOTS:
    void firstCopyComesAfterFiveSeconds() {
        UserDefaults defaults = freshDefaults();
        CrashRecovery recovery(defaults);
        const MeetingSession session = meeting(QStringLiteral("Planning"));
        QSignalSpy saved(&recovery, &CrashRecovery::sessionSaved);
        QElapsedTimer clock;
        clock.start();
        recovery.startAutoSave([&] { return session; });

        // A crash now leaves the flag alone, which offers nothing.
        QCOMPARE(defaults.object(CrashRecovery::wasRecordingKey), QVariant(true));
        QVERIFY(!defaults.contains(CrashRecovery::sessionKey));
        QVERIFY(!recovery.hasRecoverableSession());

        QVERIFY(saved.wait(15000));
        // The timer may round its interval a little on a coarse clock, never by a quarter second.
        QVERIFY2(clock.elapsed() >= 4750, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(recovery.hasRecoverableSession());
        QCOMPARE(defaults.object(CrashRecovery::sessionKey).typeId(), QMetaType::QByteArray);

        const std::optional<MeetingSession> recovered = recovery.recoverSession();
        QVERIFY(recovered);
        QCOMPARE(*recovered, session);
        QVERIFY(!defaults.contains(CrashRecovery::sessionKey));
        QCOMPARE(defaults.object(CrashRecovery::wasRecordingKey), QVariant(false));
        QVERIFY(!recovery.hasRecoverableSession());
    }

    void clearStopsSavingAndRemovesTheCopy() {
        UserDefaults defaults = freshDefaults();
        CrashRecovery recovery(defaults, 20ms);
        QSignalSpy saved(&recovery, &CrashRecovery::sessionSaved);
        recovery.startAutoSave([] { return meeting(QStringLiteral("Review")); });
        QVERIFY(saved.wait(5000));
        QVERIFY(recovery.hasRecoverableSession());

        recovery.clear();
        QVERIFY(!recovery.isAutoSaving());
        QVERIFY(!defaults.contains(CrashRecovery::sessionKey));
        QCOMPARE(defaults.object(CrashRecovery::wasRecordingKey), QVariant(false));
        saved.clear();
        QTest::qWait(100);
        QCOMPARE(saved.count(), 0);
        QVERIFY(!recovery.recoverSession());
    }

    void aNewAutoSaveReplacesTheRunningOne() {
        UserDefaults defaults = freshDefaults();
        CrashRecovery recovery(defaults, 20ms);
        int firstCalls = 0;
        recovery.startAutoSave([&] {
            ++firstCalls;
            return meeting(QStringLiteral("First"));
        });
        const MeetingSession second = meeting(QStringLiteral("Second"));
        recovery.startAutoSave([&] { return second; });
        QSignalSpy saved(&recovery, &CrashRecovery::sessionSaved);
        QTRY_VERIFY_WITH_TIMEOUT(saved.count() >= 3, 5000);
        QCOMPARE(firstCalls, 0);
        QCOMPARE(recovery.recoverSession(), std::optional<MeetingSession>(second));
    }

    // A copy no stop cleared is a meeting that is on disk nowhere else: the next recording keeps it
    // aside instead of saving over it, until the meeting is written or the user gives it up.
    void aLeftCopyOutlivesTheNextRecording() {
        UserDefaults defaults = freshDefaults();
        CrashRecovery recovery(defaults, 20ms);
        QSignalSpy saved(&recovery, &CrashRecovery::sessionSaved);
        const MeetingSession unsaved = meeting(QStringLiteral("Unsaved"));
        recovery.startAutoSave([&] { return unsaved; });
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 5000);
        recovery.stopAutoSave();

        const MeetingSession next = meeting(QStringLiteral("Next"));
        recovery.startAutoSave([&] { return next; });
        saved.clear();
        QTRY_VERIFY_WITH_TIMEOUT(saved.count() >= 2, 5000);
        QCOMPARE(recovery.loadSession(), std::optional<MeetingSession>(next));
        // The next meeting is written.
        recovery.clear();

        QVERIFY(recovery.hasRecoverableSession());
        QCOMPARE(recovery.loadSession(), std::optional<MeetingSession>(unsaved));
        recovery.discard(next.id);
        QVERIFY(recovery.hasRecoverableSession());
        recovery.discard(unsaved.id);
        QVERIFY(!recovery.hasRecoverableSession());
        QVERIFY(!recovery.loadSession());
        QVERIFY(!defaults.contains(CrashRecovery::unsavedSessionsKey));
    }

    // A disk that holds a write up (here another writer holding the preferences' lock) holds up no
    // turn of the main thread and builds no queue of copies; once it lets go, the copy that was due
    // follows at once, and what the store keeps is the newest copy taken.
    void aSlowDiskHoldsUpNeitherTheMainThreadNorTheOrder() {
        UserDefaults defaults = freshDefaults();
        CrashRecovery recovery(defaults, 20ms);
        QSignalSpy saved(&recovery, &CrashRecovery::sessionSaved);
        int taken = 0;
        recovery.startAutoSave([&] { return meeting(QStringLiteral("Copy %1").arg(++taken)); });
        // The store syncs once more on a later turn; it must not meet the lock held below.
        QCoreApplication::processEvents();
        QLockFile busy(defaults.fileName() + QStringLiteral(".lock"));
        QVERIFY(busy.lock());
        const int before = taken;
        QTRY_VERIFY_WITH_TIMEOUT(taken > before, 5000);
        const int stuckAt = taken;
        saved.clear();

        int turns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++turns; });
        ticker.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(turns >= 20, 10000);
        QCOMPARE(taken, stuckAt);
        QCOMPARE(saved.count(), 0);

        busy.unlock();
        QTRY_VERIFY_WITH_TIMEOUT(taken > stuckAt && saved.count() >= 2, 10000);
        const std::optional<MeetingSession> stored = recovery.loadSession();
        QVERIFY(stored);
        QCOMPARE(stored->title, QStringLiteral("Copy %1").arg(taken));
    }

    // clear() drops the copies not yet begun and lets one being written finish before it removes the
    // copy, so no copy comes back after it.
    void noCopyOutlivesAClear() {
        UserDefaults defaults = freshDefaults();
        CrashRecovery recovery(defaults, 1h);
        recovery.startAutoSave([] { return meeting(QStringLiteral("Standup")); });
        QCoreApplication::processEvents();
        QSignalSpy saved(&recovery, &CrashRecovery::sessionSaved);
        QLockFile busy(defaults.fileName() + QStringLiteral(".lock"));
        QVERIFY(busy.lock());
        const QFuture<bool> underWay = recovery.saveNow();
        const QFuture<bool> behind = recovery.saveNow();
        // Let go only once clear() waits, well after it has begun.
        std::atomic<bool> clearing = false;
        std::thread disk([&] {
            while (!clearing)
                std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(500ms);
            busy.unlock();
        });
        clearing = true;
        recovery.clear();
        disk.join();

        QVERIFY(underWay.isFinished());
        QVERIFY(behind.isFinished());
        QCOMPARE(behind.result(), false);
        QVERIFY(!defaults.contains(CrashRecovery::sessionKey));
        QCOMPARE(defaults.object(CrashRecovery::wasRecordingKey), QVariant(false));
        QTest::qWait(200);
        QCOMPARE(saved.count(), 0);
        QVERIFY(!defaults.contains(CrashRecovery::sessionKey));
        QVERIFY(!recovery.hasRecoverableSession());
    }

    void recoveryOfWhatIsStored_data() {
        QTest::addColumn<QVariant>("flag");
        QTest::addColumn<QVariant>("copy");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QVariant>("flagAfter");
        QTest::newRow("flag without a copy is kept")
            << QVariant(true) << QVariant() << false << QVariant(true);
        QTest::newRow("corrupt copy is dropped")
            << QVariant(true) << QVariant(QByteArray("{\"id\": 4")) << true << QVariant(false);
        QTest::newRow("copy of another shape is dropped")
            << QVariant(true) << QVariant(QByteArray("{\"title\": \"x\"}")) << true << QVariant(false);
        QTest::newRow("copy without the flag is not offered but dropped")
            << QVariant() << QVariant(QByteArray("[]")) << false << QVariant(false);
        QTest::newRow("copy that is not data is ignored")
            << QVariant(true) << QVariant(QStringLiteral("{}")) << false << QVariant(true);
    }
    void recoveryOfWhatIsStored() {
        QFETCH(QVariant, flag);
        QFETCH(QVariant, copy);
        UserDefaults defaults = freshDefaults();
        if (flag.isValid())
            defaults.set(CrashRecovery::wasRecordingKey, flag);
        if (copy.isValid())
            defaults.set(CrashRecovery::sessionKey, copy);
        CrashRecovery recovery(defaults);

        QFETCH(bool, offered);
        QCOMPARE(recovery.hasRecoverableSession(), offered);
        QVERIFY(!recovery.recoverSession());
        QFETCH(QVariant, flagAfter);
        QCOMPARE(defaults.object(CrashRecovery::wasRecordingKey), flagAfter);
        if (copy.typeId() == QMetaType::QByteArray)
            QVERIFY(!defaults.contains(CrashRecovery::sessionKey));
    }

    // Reading the copy to offer it must leave it in place: only the user's answer may end it.
    void loadingLeavesTheCopy_data() {
        QTest::addColumn<QVariant>("copy");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("good copy") << QVariant(meeting(QStringLiteral("Retro")).encode()) << true;
        QTest::newRow("corrupt copy") << QVariant(QByteArray("{\"id\": 4")) << false;
        QTest::newRow("no copy") << QVariant() << false;
    }
    void loadingLeavesTheCopy() {
        QFETCH(QVariant, copy);
        QFETCH(bool, decodes);
        UserDefaults defaults = freshDefaults();
        defaults.set(CrashRecovery::wasRecordingKey, true);
        if (copy.isValid())
            defaults.set(CrashRecovery::sessionKey, copy);
        const CrashRecovery recovery(defaults);

        const std::optional<MeetingSession> loaded = recovery.loadSession();
        QCOMPARE(loaded.has_value(), decodes);
        if (decodes)
            QCOMPARE(loaded->title, QStringLiteral("Retro"));
        QCOMPARE(recovery.loadSession(), loaded);
        QCOMPARE(defaults.object(CrashRecovery::sessionKey), copy);
        QCOMPARE(defaults.object(CrashRecovery::wasRecordingKey), QVariant(true));
    }

    // Preferences on a disk that fills: the copy that no longer fits leaves the last one written in
    // place, says why at once, and is tried again every interval until one fits.
    void aCopyThatDoesNotFitIsToldAndTriedAgain() {
        test::FullDisk disk;
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        const QString file = disk.filePath(QStringLiteral("Nuvra.json"));
        UserDefaults defaults(file);
        CrashRecovery recovery(defaults, 100ms);
        MeetingSession session = meeting(QStringLiteral("Standup"));
        QSignalSpy saved(&recovery, &CrashRecovery::sessionSaved);
        QSignalSpy told(&recovery, &CrashRecovery::saveErrorChanged);
        recovery.startAutoSave([&] { return session; });
        QVERIFY(saved.wait(10000));
        QVERIFY(recovery.saveError().isEmpty());

        QVERIFY(disk.fill());
        session.utterances.append(
            {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("A second sentence."), 4.0});
        QTRY_VERIFY_WITH_TIMEOUT(!recovery.saveError().isEmpty(), 10000);
        QVERIFY2(recovery.saveError().contains(file) &&
                     recovery.saveError().contains(QStringLiteral("No space left on device")),
                 qPrintable(recovery.saveError()));
        QCOMPARE(told.size(), 1);
        // Several intervals on, the same reason, told once; the copy on disk is the last that fitted.
        const qsizetype savesBefore = saved.size();
        QTest::qWait(500);
        QCOMPARE(told.size(), 1);
        QCOMPARE(saved.size(), savesBefore);
        QCOMPARE(utterancesOnDisk(file), 1);

        disk.free();
        QTRY_VERIFY_WITH_TIMEOUT(recovery.saveError().isEmpty(), 10000);
        QCOMPARE(told.size(), 2);
        QTRY_COMPARE(utterancesOnDisk(file), 2);
        recovery.clear();
    }

    void aKilledRecordingLeavesItsLastCopy() {
        const QString settings = m_folder.filePath(QStringLiteral("killed.json"));
        QProcess recording;
        recording.start(QStringLiteral(CRASH_RECOVERY_PROBE),
                        {QStringLiteral("autosave"), settings, QStringLiteral("100")});
        QVERIFY2(recording.waitForStarted(10000), qPrintable(recording.errorString()));

        // The probe's meeting grows to 12 utterances and then holds still; wait for a save of it.
        QStringList saves;
        std::optional<MeetingSession> last;
        QElapsedTimer clock;
        clock.start();
        while (!(last && last->utterances.size() == 12) && clock.elapsed() < 30000) {
            if (!recording.canReadLine() && !recording.waitForReadyRead(1000))
                continue;
            while (recording.canReadLine()) {
                const QByteArray line = recording.readLine().trimmed();
                QVERIFY2(line.startsWith("saved "), line.constData());
                saves.append(QString::fromLatin1(line));
                last = MeetingSession::decode(QByteArray::fromBase64(line.mid(6))).valueOr(MeetingSession());
            }
        }
        QVERIFY2(last && last->utterances.size() == 12, qPrintable(recording.readAllStandardError()));
        // The copy was refreshed on the way, not written once.
        QVERIFY(saves.size() >= 2);
        QVERIFY(saves.first() != saves.last());

        QCOMPARE(::kill(pid_t(recording.processId()), SIGKILL), 0);
        QVERIFY(recording.waitForFinished(10000));
        QCOMPARE(recording.exitStatus(), QProcess::CrashExit);

        QProcess relaunch;
        relaunch.start(QStringLiteral(CRASH_RECOVERY_PROBE), {QStringLiteral("recover"), settings});
        QVERIFY(relaunch.waitForFinished(20000));
        QCOMPARE(relaunch.exitCode(), 0);
        const QList<QByteArray> lines = relaunch.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QByteArray("has 1"));
        QVERIFY2(lines[1].startsWith("session "), lines[1].constData());
        const Result<MeetingSession> recovered =
            MeetingSession::decode(QByteArray::fromBase64(lines[1].mid(8)));
        QVERIFY(recovered);
        QCOMPARE(*recovered, *last);

        // The offer is made once.
        const UserDefaults after(settings);
        QVERIFY(!after.contains(CrashRecovery::sessionKey));
        QCOMPARE(after.object(CrashRecovery::wasRecordingKey), QVariant(false));
    }
};

NUVRA_TEST(CrashRecoveryTest)
#include "CrashRecoveryTest.moc"
