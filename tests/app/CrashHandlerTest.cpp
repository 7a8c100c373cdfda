// The crash handler in child processes that really fail: each must end by its signal, as it would
// without the handler, and leave one crash log naming that signal in the crash-log folder.
#include "TemporaryHome.h"
#include "TestRunner.h"

#include "app/CrashHandler.h"
#include "engine/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace nuvra;
using nuvra::test::TemporaryHome;

namespace {

// Runs the probe program in a child process, once per way of failing, and judges it by two things:
// the exit status the shell prints and the files found afterwards in the crash-log folder. Each
// test first sets up a temporary home, because the folder is worked out in this process while the
// child, which inherits the environment, writes to it. The other tests check where that folder
// lies, that a clean exit leaves it empty and private, and that older logs are moved into it.
struct Ending {
    int status = -1; // the shell's $?: 128 + the signal for a death by a signal
    QString errors;
};

// Run through the shell, which reports a death by a signal as 128 plus its number.
Ending runProbe(const QString& how) {
    // The probe's path becomes $0 and the way to fail $1, so neither needs escaping inside the
    // script. The shell ends with echo and exits with 0 itself, so the probe's status is passed on
    // through the output.
    QProcess shell;
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\"; echo \"status=$?\""),
                 QStringLiteral(NUVRA_CRASH_PROBE), how});
    // The default status of -1 matches no expected value, so a shell that hangs or does not start
    // fails the test.
    if (!shell.waitForFinished(60000))
        return {};
    Ending ending;
    ending.errors = QString::fromLocal8Bit(shell.readAllStandardError());
    const QString out = QString::fromLocal8Bit(shell.readAllStandardOutput()).trimmed();
    // "status=139" gives 139, which is 128 + 11 for SIGSEGV.
    if (out.startsWith(QStringLiteral("status=")))
        ending.status = out.mid(7).toInt();
    return ending;
}

// Returns bare file names, not paths. A folder that does not exist gives an empty list too.
QStringList crashLogs() {
    return QDir(CrashHandler::crashLogFolder()).entryList({QStringLiteral("crash-*.log")}, QDir::Files);
}

} // namespace

class CrashHandlerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folderFollowsTheStateHome_data() {
        QTest::addColumn<QString>("stateHome"); // "<home>" stands for the temporary home
        QTest::addColumn<QString>("folder");
        QTest::newRow("set") << "<home>/state"
                             << "<home>/state/nuvra/logs";
        QTest::newRow("unset") << ""
                               << "<home>/.local/state/nuvra/logs";
        QTest::newRow("relative is ignored") << "state"
                                             << "<home>/.local/state/nuvra/logs";
    }

    void folderFollowsTheStateHome() {
        QFETCH(QString, stateHome);
        QFETCH(QString, folder);
        TemporaryHome home;
        QVERIFY(home.isValid());
        // The placeholder is filled in only here because the home's path is not known when the
        // rows are built. The relative "state" holds no placeholder and goes through unchanged.
        qputenv("XDG_STATE_HOME", stateHome.replace(QStringLiteral("<home>"), home.path()).toLocal8Bit());
        QCOMPARE(CrashHandler::crashLogFolder(), folder.replace(QStringLiteral("<home>"), home.path()));
    }

    // The first three rows all end in signal 11 but get there differently: by a raised signal, a
    // write to a protected page and a used-up stack. The "raise=" rows carry the signal's number,
    // which the probe passes to raise().
    void fatalSignalsEndTheProcessAndLeaveALog_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("raised SIGSEGV") << "raise-segv" << 11 << "Nuvra crashed: signal 11 (SIGSEGV)";
        QTest::newRow("protected page") << "fault" << 11 << "Nuvra crashed: signal 11 (SIGSEGV)";
        QTest::newRow("stack overflow") << "overflow" << 11 << "Nuvra crashed: signal 11 (SIGSEGV)";
        QTest::newRow("abort") << "abort" << 6 << "Nuvra crashed: signal 6 (SIGABRT)";
        QTest::newRow("raised SIGBUS") << "raise=7" << 7 << "Nuvra crashed: signal 7 (SIGBUS)";
        QTest::newRow("raised SIGFPE") << "raise=8" << 8 << "Nuvra crashed: signal 8 (SIGFPE)";
        QTest::newRow("raised SIGILL") << "raise=4" << 4 << "Nuvra crashed: signal 4 (SIGILL)";
        QTest::newRow("raised SIGTRAP") << "raise=5" << 5 << "Nuvra crashed: signal 5 (SIGTRAP)";
    }

    void fatalSignalsEndTheProcessAndLeaveALog() {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QFETCH(QString, firstLine);
        TemporaryHome home;
        QVERIFY(home.isValid());

        const Ending ending = runProbe(how);
        // A probe that outlived its own failure would return 3 and be caught here.
        QVERIFY2(ending.status == 128 + signal,
                 qPrintable(QStringLiteral("status %1: %2").arg(ending.status).arg(ending.errors)));

        // Checked before the listing, so that logs from the real home cannot be counted.
        QVERIFY(CrashHandler::crashLogFolder().startsWith(home.path()));
        const QStringList logs = crashLogs();
        QCOMPARE(logs.size(), 1);
        QFile log(QDir(CrashHandler::crashLogFolder()).filePath(logs.first()));
        // Mode 0600 leaves nothing under this mask, while 0640 would leave ReadGroup.
        QCOMPARE(log.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // value() gives an empty string past the end, so a log cut short fails the comparisons
        // below instead of stopping the process.
        const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), firstLine);
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("Version: " NUVRA_VERSION " (")),
                 qPrintable(lines.value(1)));
        QCOMPARE(lines.value(2), QStringLiteral("Backtrace:"));
        // Three header lines and a final line feed already split into four entries, so a fifth
        // means at least one line after "Backtrace:".
        QVERIFY2(lines.size() > 4, "the backtrace has frames");
    }

    void aCleanExitLeavesNoLog() {
        TemporaryHome home;
        QVERIFY(home.isValid());
        QCOMPARE(runProbe(QStringLiteral("exit")).status, 0);
        // Without this check the empty list below would prove little, as a missing folder lists as
        // empty too.
        QVERIFY(QFileInfo(CrashHandler::crashLogFolder()).isDir());
        QVERIFY(crashLogs().isEmpty());
        // The logs share the debug log's folder, and both folders are the user's alone.
        QCOMPARE(QFileInfo(CrashHandler::crashLogFolder()).absolutePath(),
                 QFileInfo(DebugLog::defaultPath()).absolutePath());
        for (const QString& folder :
             {CrashHandler::crashLogFolder(), QFileInfo(DebugLog::defaultPath()).absolutePath()})
            QCOMPARE(QFileInfo(folder).permissions() &
                         (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
                     QFile::Permissions());
    }

    // Logs of an earlier version, in a folder others could read, join the private folder.
    void earlierLogsMoveIntoThePrivateFolder() {
        TemporaryHome home;
        QVERIFY(home.isValid());
        // Differs from the current folder only in the capital N, so the test needs a file system
        // that tells case apart.
        const QString earlier = home.path() + QStringLiteral("/.local/state/Nuvra/logs");
        QVERIFY(QDir().mkpath(earlier));
        QFile old(earlier + QStringLiteral("/crash-2026-03-05_140709-4242.log"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write("Nuvra crashed: signal 11 (SIGSEGV)\n") > 0);
        old.close();
        // Readable by others on purpose: the check after the move then shows that the permissions
        // were tightened, not just carried over.
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

        QCOMPARE(runProbe(QStringLiteral("exit")).status, 0);
        QCOMPARE(crashLogs(), QStringList{QStringLiteral("crash-2026-03-05_140709-4242.log")});
        QFile moved(QDir(CrashHandler::crashLogFolder()).filePath(crashLogs().first()));
        QCOMPARE(moved.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/.local/state/Nuvra")));
    }
};

NUVRA_TEST(CrashHandlerTest)
#include "CrashHandlerTest.moc"
