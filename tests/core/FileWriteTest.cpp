// A full disk never costs the user a file: every write of user data is checked on the disk before
// it takes its name, and fails as a failure.
#include "FullDisk.h"
#include "TestRunner.h"

#include "core/FileWrite.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace nuvra;

namespace {

QByteArray fileWriteTestRead(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool fileWriteTestPut(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything in the disk's folder but the filler, hidden files included: what a failed write left.
QStringList fileWriteTestEntries(const test::FullDisk& disk) {
    QStringList entries = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    entries.removeAll(QStringLiteral(".filler"));
    return entries;
}

} // namespace

class FileWriteTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Small enough for the write to land in a buffer that is flushed only at the commit: the case in
    // which a bare QSaveFile renames an empty file over the old one.
    void replacingOnAFullDiskKeepsTheFileAsItWas_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("buffered") << 3000;
        QTest::newRow("past the buffer") << 40000;
    }
    void replacingOnAFullDiskKeepsTheFileAsItWas() {
        QFETCH(int, size);
        test::FullDisk disk;
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        const QString path = disk.filePath(QStringLiteral("notes.md"));
        QVERIFY(fileWriteTestPut(path, "the meeting as it was\n"));
        QVERIFY(disk.fill());

        const QByteArray text(size, 'a');
        const auto written = FileWrite::replace(path, text);
        QVERIFY(!written);
        QVERIFY2(written.error().errorDescription().startsWith(
                     QStringLiteral("The file “notes.md” could not be written (")),
                 qPrintable(written.error().errorDescription()));
        QCOMPARE(fileWriteTestRead(path), QByteArray("the meeting as it was\n"));
        QCOMPARE(fileWriteTestEntries(disk), QStringList{QStringLiteral("notes.md")});

        disk.free();
        QVERIFY(FileWrite::replace(path, text));
        QCOMPARE(fileWriteTestRead(path), text);
    }

    void aNewFileAppearsWholeOrNotAtAll() {
        test::FullDisk disk;
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        const QString path = disk.filePath(QStringLiteral("2025-03-03_140509_meeting.md"));
        QVERIFY(disk.fill());

        bool nameTaken = true;
        const auto full = FileWrite::createNew(path, QByteArray(3000, 'a'), &nameTaken);
        QVERIFY(!full);
        QVERIFY(!nameTaken);
        // Neither an empty file under the name nor the hidden one it was being written into.
        QCOMPARE(fileWriteTestEntries(disk), QStringList());

        disk.free();
        QVERIFY(FileWrite::createNew(path, "first\n", &nameTaken));
        QVERIFY(!nameTaken);
        const auto second = FileWrite::createNew(path, "second\n", &nameTaken);
        QVERIFY(!second);
        QVERIFY(nameTaken);
        QCOMPARE(fileWriteTestRead(path), QByteArray("first\n"));
        QCOMPARE(fileWriteTestEntries(disk), QStringList{QFileInfo(path).fileName()});
    }

    void preferencesOnAFullDiskKeepTheirFile() {
        test::FullDisk disk;
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        const QString path = disk.filePath(QStringLiteral("Nuvra.json"));
        {
            UserDefaults defaults(path);
            defaults.set("consent", true);
        }
        const QByteArray before = fileWriteTestRead(path);
        QVERIFY(before.contains("consent"));
        QVERIFY(disk.fill());

        UserDefaults defaults(path);
        defaults.set("crashRecovery.session", QByteArray(3000, 'a'));
        QCOMPARE(fileWriteTestRead(path), before);

        // The value was kept in memory and reaches the file at the next write that has room.
        disk.free();
        defaults.set("other", 1);
        QVERIFY(fileWriteTestRead(path).contains("crashRecovery.session"));
    }
};

NUVRA_TEST(FileWriteTest)
#include "FileWriteTest.moc"
