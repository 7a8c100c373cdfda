// Nuvra's private files after a write: the preferences (which hold the crash-recovery copy of a
// running meeting), the debug log and a crash log are readable and writable by the user alone, also
// when the file was already there with wider rights. After a recording, its audio file and the
// debug log lie in folders of the user's own.
#include "RecordingTestKit.h"
#include "SettingsScope.h"
#include "TemporaryHome.h"
#include "TestRunner.h"

#include "app/CrashHandler.h"
#include "engine/AudioRecorder.h"
#include "engine/CrashRecovery.h"
#include "engine/DebugLog.h"
#include "engine/LoopTask.h"
#include "engine/SessionManager.h"

#include <QCoroTask>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace nuvra;
using nuvra::test::SettingsScope;
using nuvra::test::TemporaryHome;

namespace {

// The file's rights as "0600", or "missing".
QString mode(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("0%1").arg(status.st_mode & 0777, 3, 8, QLatin1Char('0'));
}

bool plantOpenFile(const QString& path, const QByteArray& contents) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    file.close();
    return QFile::setPermissions(path,
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// Crashes the probe in a fresh crash-log folder and returns the log it wrote. With `planted`, the
// shell first leaves readable files under the names the log may take in the next seconds (the
// probe's process id is the shell's, which `exec` hands on). A loaded machine can take seconds to
// start the sanitizer build's probe, so the planted names cover half a minute from the shell's start,
// counted from one reading of the clock so that a slow loop leaves no second out.
QString crashAndFindLog(bool planted) {
    const QString folder = CrashHandler::crashLogFolder();
    if (!QDir().mkpath(folder))
        return {};
    const QString script = QStringLiteral(R"sh(
        if [ "$2" = planted ]; then
            start=$(date +%s)
            for later in $(seq 0 30); do
                log="$1/crash-$(date -d "@$((start + later))" +%Y-%m-%d_%H%M%S)-$$.log"
                echo "an older log" > "$log" && chmod 644 "$log"
            done
        fi
        exec "$0" raise-segv)sh");
    QProcess shell;
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), script, QStringLiteral(NUVRA_CRASH_PROBE), folder,
                 planted ? QStringLiteral("planted") : QStringLiteral("fresh")});
    if (!shell.waitForFinished(60000))
        return {};
    const QDir logs(folder);
    for (const QString& name : logs.entryList({QStringLiteral("crash-*.log")}, QDir::Files)) {
        QFile log(logs.filePath(name));
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains("Nuvra crashed"))
            return log.fileName();
    }
    return {};
}

// Sets an environment variable, or takes it away, for the life of the object.
class PrivateFilesVariable {
public:
    PrivateFilesVariable(const char* name, const std::optional<QString>& value)
        : m_name(name)
        , m_saved(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~PrivateFilesVariable() {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

} // namespace

class PrivateFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writtenFilesAreTheUsersAlone_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("existedReadable");
        for (const QString& file :
             {QStringLiteral("preferences"), QStringLiteral("debug log"), QStringLiteral("crash log")}) {
            QTest::addRow("new %s", qPrintable(file)) << file << false;
            QTest::addRow("%s that was 0644", qPrintable(file)) << file << true;
        }
    }

    void writtenFilesAreTheUsersAlone() {
        QFETCH(QString, file);
        QFETCH(bool, existedReadable);

        if (file == QLatin1String("preferences")) {
            SettingsScope scope;
            const QString path = scope.settingsFile();
            if (existedReadable)
                QVERIFY(plantOpenFile(path, "{\"onboardingCompleted\": true}\n"));
            UserDefaults defaults = scope.defaults();
            // A first write, then the ones a running meeting's crash-recovery copy makes.
            defaults.set(QString::fromLatin1(CrashRecovery::wasRecordingKey), true);
            QCOMPARE(mode(path), QStringLiteral("0600"));
            defaults.set(QString::fromLatin1(CrashRecovery::sessionKey), QByteArray("{\"transcript\": []}"));
            QCOMPARE(mode(path), QStringLiteral("0600"));
            defaults.remove(QString::fromLatin1(CrashRecovery::sessionKey));
            QCOMPARE(mode(path), QStringLiteral("0600"));
            // What was there before is kept.
            QCOMPARE(UserDefaults::standard().boolean("onboardingCompleted"), existedReadable);
        } else if (file == QLatin1String("debug log")) {
            QTemporaryDir folder;
            QVERIFY(folder.isValid());
            const QString path = folder.filePath(QStringLiteral("nuvra_debug.log"));
            if (existedReadable)
                QVERIFY(plantOpenFile(path, "an older line\n"));
            DebugLog(path).write(QStringLiteral("SessionManager"), QStringLiteral("stop requested"));
            QCOMPARE(mode(path), QStringLiteral("0600"));
            QFile log(path);
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().endsWith("[SessionManager] stop requested\n"));
        } else {
            TemporaryHome home;
            QVERIFY(home.isValid());
            const QString path = crashAndFindLog(existedReadable);
            QVERIFY2(!path.isEmpty(), "the probe left a crash log");
            QCOMPARE(mode(path), QStringLiteral("0600"));
            if (existedReadable) {
                QFile log(path);
                QVERIFY(log.open(QIODevice::ReadOnly));
                QVERIFY2(log.readAll().startsWith("an older log\nNuvra crashed"),
                         "the probe wrote into a file that was there before");
            }
        }
    }

    // A whole recording with its audio kept and no folder chosen for the log: every file it leaves
    // that holds what was said is the user's alone, and so is the folder it lies in.
    void aRecordingLeavesItsFilesToTheUserAlone_data() {
        QTest::addColumn<QString>("audioFolder");
        // A private runtime folder is at hand, and still not taken: it lives in memory.
        QTest::newRow("no folder chosen, the data folder") << QStringLiteral("default");
        QTest::newRow("a chosen audio folder") << QStringLiteral("chosen");
    }

    void aRecordingLeavesItsFilesToTheUserAlone() {
        QFETCH(QString, audioFolder);
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString runtime = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const PrivateFilesVariable runtimeVariable("XDG_RUNTIME_DIR", std::optional(runtime));

        test::RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.settings->setAudioRecordingEnabled(true);
        QString expectedFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/nuvra/recordings");
        QVERIFY(expectedFolder.startsWith(home.path()));
        if (audioFolder == QLatin1String("chosen"))
            expectedFolder = rig.useAudioFolder();
        // The places the application uses, not the rig's own.
        SessionManager::Environment environment = rig.environment();
        environment.debugLogPath.clear();
        environment.temporaryFolder.clear();
        test::ManagerHandle manager(new SessionManager(environment), test::ManagerCloser{rig.settings.get()});

        manager->startRecording(*rig.settings, QStringLiteral("Private"));
        QVERIFY(test::waitForSetUp(*manager));
        QVERIFY(manager->audioRecorder());
        QVERIFY(rig.feed(*manager, 0.3f));
        QTRY_VERIFY(manager->audioRecorder()->hasWritten());
        QTRY_VERIFY(rig.scope.defaults().contains(QString::fromLatin1(CrashRecovery::sessionKey)));
        // Cancelled loops end on a later turn of the event loop; waited for, so none outlives the test.
        const QList<std::shared_ptr<LoopTask>> loops{manager->audioFeedTask(), manager->transcriptTask(),
                                                     manager->suggestionTask()};
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QTRY_VERIFY(std::all_of(loops.begin(), loops.end(),
                                [](const auto& loop) { return !loop || loop->isFinished(); }));

        const auto recording = manager->session().audioFileURL;
        QVERIFY(recording);
        const QFileInfo file(recording->toLocalFile());
        QCOMPARE(file.absolutePath(), QFileInfo(expectedFolder).absoluteFilePath());
        QCOMPARE(mode(file.filePath()), QStringLiteral("0600"));
        if (audioFolder != QLatin1String("chosen"))
            QCOMPARE(mode(expectedFolder), QStringLiteral("0700"));

        const QString log = home.filePath(QStringLiteral(".local/state/nuvra/nuvra_debug.log"));
        QVERIFY2(QFileInfo(log).size() > 0, "the recording's road is logged");
        QCOMPARE(mode(log), QStringLiteral("0600"));
        QCOMPARE(mode(QFileInfo(log).absolutePath()), QStringLiteral("0700"));
        QCOMPARE(mode(rig.scope.settingsFile()), QStringLiteral("0600"));
    }
};

NUVRA_TEST(PrivateFilesTest)
#include "PrivateFilesTest.moc"
