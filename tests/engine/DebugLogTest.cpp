// The debug log: dated lines appended in order, and a file name in a shared folder that someone
// else may have taken first.
#include "TestRunner.h"

#include "engine/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nuvra;

namespace {

// Gives an empty array when the file can't be opened, so a missing file and an empty one look
// alike here. Callers compare against text that is not empty, and either case then fails the
// check.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Succeeds only when each byte was accepted. Opening this way empties a file that already exists,
// and the local QFile closes on return, so the data is out of Qt's buffer before the caller goes
// on.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// What was planted under the log's name before the first line.
enum class Planted {
    symlinkToFile,
    hardLinkToFile,
    danglingSymlink,
    fifoWithoutReader,
    fifoWithReader,
    directory,
    othersFile
};

} // namespace

// This has to stand at global scope, outside the unnamed namespace, and before the test class uses
// the enum: addColumn and QFETCH carry the value through a QVariant.
Q_DECLARE_METATYPE(Planted)

class DebugLogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatLine_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("UTC") << QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), QTimeZone::utc())
                             << QStringLiteral("Phase \u2192 review")
                             << QStringLiteral(
                                    "[2026-03-05 14:07:09 +0000] [SessionManager] Phase \u2192 review");
        // 01:07:09.999 at three hours east of UTC is 22:07:09 on the day before, so both hour and
        // date must change. The 999 milliseconds are cut off, not rounded up to second 10.
        QTest::newRow("other zone, across midnight")
            << QDateTime(QDate(2026, 3, 6), QTime(1, 7, 9, 999), QTimeZone(3 * 3600))
            << QStringLiteral("Stopping audio capture...")
            << QStringLiteral("[2026-03-05 22:07:09 +0000] [SessionManager] Stopping audio capture...");
        // The space after the component's bracket stays even when nothing follows it.
        QTest::newRow("empty message")
            << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), QTimeZone::utc()) << QString()
            << QStringLiteral("[2026-12-31 23:59:59 +0000] [SessionManager] ");
    }
    void formatLine() {
        QFETCH(QDateTime, when);
        QFETCH(QString, message);
        QFETCH(QString, line);
        QCOMPARE(DebugLog::formatLine(when, QStringLiteral("SessionManager"), message), line);
    }

    void appendsLinesInOrder() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("nuvra_debug.log"));
        const DebugLog log(path);
        QCOMPARE(log.path(), path);

        // A line holds whole seconds only, so its time can read up to 999 ms earlier than the
        // write. A write at 10:00:00.700 is printed as 10:00:00, which lies before a start taken
        // at 10:00:00.650; the second of slack on both sides absorbs that.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        log.write(QStringLiteral("SessionManager"), QStringLiteral("Generating summary..."));
        log.write(QStringLiteral("SessionManager"), QStringLiteral("Summary for Jürgen’s 会议"));
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

        // Only the user may read what the log says about their meetings.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        const QString text = QString::fromUtf8(contents(path));
        QVERIFY(text.endsWith(u'\n'));
        // Without dropping the final newline first, split would give a third, empty element and
        // the count below would be wrong.
        const QStringList lines = text.chopped(1).split(u'\n');
        QCOMPARE(lines.size(), 2);
        // Group 1 is the time without its offset, group 2 the message. The offset is matched
        // literally, so a line in local time fails.
        const QRegularExpression shape(
            QStringLiteral(R"(^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) \+0000\] \[SessionManager\] (.*)$)"));
        const QStringList messages{QStringLiteral("Generating summary..."),
                                   QStringLiteral("Summary for Jürgen’s 会议")};
        for (int i = 0; i < 2; ++i) {
            const auto match = shape.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            QCOMPARE(match.captured(2), messages.at(i));
            // The parsed text carries no zone and is taken as local time. Setting the zone
            // afterwards keeps the clock reading and only changes what it means, whereas a
            // conversion would shift the hours on a machine that is not on UTC.
            QDateTime written =
                QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            written.setTimeZone(QTimeZone::utc());
            QVERIFY2(written >= before && written <= after, qPrintable(match.captured(1)));
        }

        // A later log over the same file appends; it never starts the file over.
        DebugLog(path).write(QStringLiteral("SessionManager"), QStringLiteral("third"));
        // Comparing with the text read earlier shows that the first two lines kept every
        // character, not just that a third was added.
        QVERIFY(QString::fromUtf8(contents(path)).startsWith(text));
        QVERIFY(contents(path).endsWith("] [SessionManager] third\n"));
    }

    // A new user has no state folder yet; it is made, and kept from other users like the log.
    void aMissingFolderIsMadeTheUsersAlone() {
        QTemporaryDir folder;
        // Neither "state" nor "nuvra" exists yet, so two levels have to be made. The permissions
        // are checked on the inner one, which holds the log.
        const QString path = folder.filePath(QStringLiteral("state/nuvra/nuvra_debug.log"));
        DebugLog(path).write(QStringLiteral("SessionManager"), QStringLiteral("first"));
        QVERIFY(contents(path).endsWith("] [SessionManager] first\n"));
        // On Unix Qt reports the owner's rights and the current user's rights as separate flags,
        // so a folder of mode 0700 that belongs to us shows both sets. The comparison is exact: a
        // single group or other bit fails it.
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                     QFile::ExeUser);
    }

    void anUnusableFolderLosesTheLineQuietly() {
        QTemporaryDir folder;
        // A plain file sits where the path needs a folder, which stops even root from creating
        // anything below it. The temporary QFile closes at the end of the statement and leaves the
        // empty file behind.
        QVERIFY(QFile(folder.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly));
        const QString path = folder.filePath(QStringLiteral("file/nuvra/nuvra_debug.log"));
        // write() reports nothing back, so the test can only see that the call returns and that no
        // log came into being.
        DebugLog(path).write(QStringLiteral("SessionManager"), QStringLiteral("lost"));
        QVERIFY(!QFileInfo::exists(path));
    }

    void theDefaultPlaceIsTheUsersStateFolder_data() {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("XDG_STATE_HOME")
            << QByteArray("/srv/state") << QStringLiteral("/srv/state/nuvra/nuvra_debug.log");
        // An empty array stands for "not set": the test body removes the variable for this row
        // instead of setting it to nothing.
        QTest::newRow("unset") << QByteArray()
                               << QDir::homePath() + QStringLiteral("/.local/state/nuvra/nuvra_debug.log");
        QTest::newRow("relative, so none")
            << QByteArray("state")
            << QDir::homePath() + QStringLiteral("/.local/state/nuvra/nuvra_debug.log");
    }
    void theDefaultPlaceIsTheUsersStateFolder() {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, expected);
        // The environment belongs to the whole process. The old value is put back before the
        // comparison, because a failing QCOMPARE returns at once and would leave the changed value
        // to later tests. The separate flag is needed since qgetenv gives an empty array both for
        // an unset variable and for an empty one.
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        const bool wasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        if (stateHome.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", stateHome);
        const QString path = DebugLog::defaultPath();
        if (wasSet)
            qputenv("XDG_STATE_HOME", saved);
        else
            qunsetenv("XDG_STATE_HOME");
        QCOMPARE(path, expected);
    }

    void writesNothingThroughWhatWasPlanted_data() {
        QTest::addColumn<Planted>("planted");
        QTest::newRow("symbolic link to a file") << Planted::symlinkToFile;
        QTest::newRow("second name of one of our files") << Planted::hardLinkToFile;
        QTest::newRow("symbolic link to nothing") << Planted::danglingSymlink;
        QTest::newRow("pipe nobody reads") << Planted::fifoWithoutReader;
        QTest::newRow("pipe someone reads") << Planted::fifoWithReader;
        QTest::newRow("folder") << Planted::directory;
        QTest::newRow("someone else's writable file") << Planted::othersFile;
    }
    // Two switches over the same value frame a single write: the first puts something under the
    // log's name, the second checks that the line did not reach it. A new kind of obstacle needs a
    // case in both and a row in the data.
    void writesNothingThroughWhatWasPlanted() {
        QFETCH(Planted, planted);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("nuvra_debug.log"));
        const QString target = folder.filePath(QStringLiteral("victim"));
        const QByteArray original("the victim's own text\n");
        // Stays at -1 unless a pipe is opened for reading. The guard closes it on each way out,
        // including the early return of a failed check.
        int reader = -1;
        auto closeReader = qScopeGuard([&] {
            if (reader >= 0)
                ::close(reader);
        });

        switch (planted) {
        case Planted::symlinkToFile:
            QVERIFY(writeFile(target, original));
            // The link is the second argument: it is made under the log's name and points to the
            // victim.
            QVERIFY(QFile::link(target, path));
            break;
        case Planted::hardLinkToFile:
            QVERIFY(writeFile(target, original));
            // Both names now lead to the same file and neither is a symbolic link, so a check for
            // links alone would not notice. A line appended under the log's name would show up in
            // the victim.
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
            break;
        case Planted::danglingSymlink:
            // The target is deliberately never created. An open that follows the link and may
            // create files would make it.
            QVERIFY(QFile::link(target, path));
            break;
        case Planted::fifoWithoutReader:
        case Planted::fifoWithReader:
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
            if (planted == Planted::fifoWithReader) {
                // With O_NONBLOCK, opening the read end returns at once although nobody writes
                // yet. It must be open before the log writes, or this would be the same case as
                // the pipe without a reader.
                reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
                QVERIFY(reader >= 0);
            }
            break;
        case Planted::directory:
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("nuvra_debug.log")));
            break;
        case Planted::othersFile:
            if (::geteuid() != 0)
                QSKIP("Only root can give a file to another user.");
            QVERIFY(writeFile(path, original));
            // Root passes the permission checks anyway and mode 0666 lets everybody write, so only
            // the file's owner is left as a ground for refusing it.
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
            break;
        }

        // A pipe without a reader would hold a blocking open until one came: this returns at once.
        DebugLog(path).write(QStringLiteral("SessionManager"), QStringLiteral("secret meeting detail"));

        switch (planted) {
        case Planted::symlinkToFile:
            QCOMPARE(contents(target), original);
            // The link itself must survive too: the log neither removes it nor puts a file in its
            // place.
            QVERIFY(QFileInfo(path).isSymLink());
            break;
        case Planted::hardLinkToFile:
            QCOMPARE(contents(target), original);
            break;
        case Planted::danglingSymlink:
            QVERIFY(!QFileInfo::exists(target));
            break;
        // Nothing is left to compare: getting past the write is the result.
        case Planted::fifoWithoutReader:
            break;
        case Planted::fifoWithReader: {
            char byte = 0;
            // The read can't hang, as the descriptor is non-blocking. It gives 0 when no writer
            // holds the pipe and -1 when one does but sent nothing; only a byte that really
            // arrived gives 1.
            QVERIFY2(::read(reader, &byte, 1) <= 0, "the line went into the pipe");
            break;
        }
        case Planted::directory:
            QVERIFY(QDir(path).isEmpty());
            break;
        case Planted::othersFile:
            QCOMPARE(contents(path), original);
            break;
        }
    }
};

NUVRA_TEST(DebugLogTest)
#include "DebugLogTest.moc"
