// Saving to a file the user picks: the proposed name, the dialog filled as a user would, the
// question when Nuvra adds the extension to an existing file's name, a failed write, and a dialog
// whose owner goes while it is open.
#include "SaveDialogs.h"
#include "TestRunner.h"

#include "meeting/SaveFileFlow.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Stands in for the caller of the save flow and keeps what its callbacks were told. The callbacks
// hold a pointer to this object, so it must still exist, at the same address, whenever one of them
// runs.
struct Recorder {
    QStringList written;
    QStringList failures;

    // The values are positional: dialog title, proposed name, extension, the type's name in the
    // filter, then the write and failure callbacks. The extension and type name together appear as
    // "Markdown (*.md)".
    SaveFileFlow::Request request(const QString& text) {
        return {QStringLiteral("Export Markdown"),
                QStringLiteral("Notes_2026-03-09_140509.md"),
                QStringLiteral("md"),
                QStringLiteral("Markdown"),
                [this, text](const QString& path) {
                    // Noted before the write is tried, so the list holds attempts, including ones
                    // that fail.
                    written << path;
                    return SaveFileFlow::writeText(path, text);
                },
                [this](const QString& message) { failures << message; }};
    }
};

} // namespace

class SaveFileFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tests reach into the dialog for its name field and press keys there, which works only
    // with the dialog Qt draws itself.
    void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    // Each row gives a meeting title, an extension and the full name expected for the start time
    // fixed in proposedNames().
    void proposedNames_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << QStringLiteral("Q3/Q4 Planning") << QStringLiteral("md")
                               << QStringLiteral("Q3-Q4 Planning_2026-03-09_140509.md");
        // Each slash becomes a dash, so a title of nothing else still leaves a name before the
        // stamp.
        QTest::newRow("only slashes")
            << QStringLiteral("//") << QStringLiteral("md") << QStringLiteral("--_2026-03-09_140509.md");
        QTest::newRow("spaces kept") << QStringLiteral("   ") << QStringLiteral("txt")
                                     << QStringLiteral("   _2026-03-09_140509.txt");
        QTest::newRow("other characters kept") << QStringLiteral("Café: a\\b?") << QStringLiteral("pdf")
                                               << QStringLiteral("Café: a\\b?_2026-03-09_140509.pdf");
        // The dialog's name field would read these quotes as a list of two files.
        QTest::newRow("double quotes")
            << QStringLiteral("\"file:///tmp/x.png\" \"Plan\"") << QStringLiteral("pdf")
            << QStringLiteral("file:---tmp-x.png Plan_2026-03-09_140509.pdf");
        // The tab, line breaks and escape character vanish with nothing put in their place, so the
        // words run together; the printable "[0m" after the escape stays.
        QTest::newRow("control characters and line breaks")
            << QStringLiteral("Stand\tup\r\nnotes\x1b[0m\u2028end\u0085") << QStringLiteral("md")
            << QStringLiteral("Standupnotes[0mend_2026-03-09_140509.md");
        // 255 bytes in all; a character of four bytes, or one with its mark, is not split.
        const QString tail = QStringLiteral("_2026-03-09_140509.md");
        // The tail is 21 bytes, which leaves 255 - 21 = 234 for the title.
        QTest::newRow("long ASCII") << QString(400, u'a') << QStringLiteral("md")
                                    << QString(255 - tail.size(), u'a') + tail;
        const QString emoji = QStringLiteral("\U0001F4C5");
        // 234 / 4 gives 58 whole characters, 232 bytes, so the name ends at 253 bytes rather than
        // taking half a character to reach 255.
        QTest::newRow("long, four bytes a character")
            << emoji.repeated(100) << QStringLiteral("md") << emoji.repeated((255 - tail.size()) / 4) + tail;
        const QString accented = QStringLiteral("e\u0301");
        // A letter with its mark is 1 + 2 = 3 bytes. After "ab", 232 bytes remain: 77 pairs take
        // 231, and the one byte over would fit a bare "e" without its mark. The "ab" matters,
        // since 234 alone divides evenly by 3 and would not test this.
        QTest::newRow("long, a letter and its mark kept together")
            << QStringLiteral("ab") + accented.repeated(100) << QStringLiteral("md")
            << QStringLiteral("ab") + accented.repeated((255 - tail.size() - 2) / 3) + tail;
    }
    void proposedNames() {
        QFETCH(QString, base);
        QFETCH(QString, extension);
        QFETCH(QString, name);
        // Built without a time zone, so it is local time and the stamp reads 14:05:09 on any
        // machine.
        const QDateTime start(QDate(2026, 3, 9), QTime(14, 5, 9));
        const QString proposed =
            SaveFileFlow::proposedFileName(base, SaveFileFlow::fileStamp(start), extension);
        QCOMPARE(proposed, name);
        // The limit counts UTF-8 bytes, not characters, so size() of the QString would not do.
        QVERIFY(proposed.toUtf8().size() <= 255);
    }

    void stampIsLocalTimeOrNow() {
        // A start kept in UTC is stamped in the user's time, hours 00 to 23.
        const QDateTime utc(QDate(2026, 3, 9), QTime(23, 5, 9), QTimeZone::utc());
        // The expected value goes through toLocalTime() as well, so the check holds in whatever
        // zone the tests run.
        QCOMPARE(SaveFileFlow::fileStamp(utc),
                 utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss")));

        // An empty start is stamped with the current time. The second taken off leaves room at the
        // lower bound.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QDateTime stamped =
            QDateTime::fromString(SaveFileFlow::fileStamp({}), QStringLiteral("yyyy-MM-dd_HHmmss"));
        QVERIFY(stamped.isValid());
        // The stamp has no milliseconds, so the bound is cut to a whole second too: a call at
        // 14:05:09.700 gives a bound of 14:05:08.000 and a stamp of 14:05:09.000.
        QVERIFY(stamped >= before.addMSecs(-before.time().msec()));
        QVERIFY(stamped <= QDateTime::currentDateTime());
    }

    void writesWhatTheUserNamed() {
        QTemporaryDir folder;
        QWidget owner;
        owner.show();
        Recorder recorder;
        // open() returns while the dialog is still showing, which lets the test inspect it and
        // fill it in.
        QFileDialog* dialog = SaveFileFlow::open(&owner, recorder.request(QStringLiteral("# Café ✓\n")));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Export Markdown"));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(),
                 QStringList({QStringLiteral("Markdown (*.md)"), QStringLiteral("All Files (*)")}));
        QCOMPARE(proposedName(dialog), QStringLiteral("Notes_2026-03-09_140509.md"));

        const QString path = folder.filePath(QStringLiteral("notes.md"));
        // Longer than the new text, so any bytes left over from the old file would show in the
        // comparison below.
        QVERIFY(writeFile(path, "an older, longer file that is replaced whole"));
        // The dialog's own question about the typed name is not Nuvra's to ask.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        fill(dialog, path);
        // Checked straight after the key press, without waiting: the write has to happen while
        // Return is being handled. Exactly one path may be listed.
        QCOMPARE(recorder.written, QStringList{path});
        QCOMPARE(contentsOf(path), QStringLiteral("# Café ✓\n").toUtf8());
        QVERIFY(recorder.failures.isEmpty());
    }

    void addedExtensionAsksBeforeReplacing_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("replace");
        // With no existing file no question is asked, so the value of "replace" plays no part in
        // this row.
        QTest::newRow("new file") << false << false;
        QTest::newRow("existing, replaced") << true << true;
        QTest::newRow("existing, kept") << true << false;
    }
    void addedExtensionAsksBeforeReplacing() {
        QFETCH(bool, exists);
        QFETCH(bool, replace);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("minutes.md"));
        if (exists)
            QVERIFY(writeFile(target, "kept"));
        QWidget owner;
        owner.show();
        Recorder recorder;
        QFileDialog* dialog = SaveFileFlow::open(&owner, recorder.request(QStringLiteral("new")));
        // The name is given without its extension, and no file is called plain "minutes". The
        // clash appears only once ".md" is added, so the question has to come from the flow.
        fill(dialog, folder.filePath(QStringLiteral("minutes")));

        auto* question = owner.findChild<QMessageBox*>(QStringLiteral("replaceFileQuestion"));
        // Checks both directions: a question when the target exists, and none when it does not.
        QCOMPARE(question != nullptr, exists);
        if (question) {
            QCOMPARE(question->windowModality(), Qt::WindowModal);
            QCOMPARE(question->text(),
                     QStringLiteral("“minutes.md” already exists. Do you want to replace it?"));
            // Nothing may be written while the question is open.
            QVERIFY(recorder.written.isEmpty());
            QPushButton* answer = nullptr;
            // The buttons are told apart by their text, so a changed caption leaves the answer
            // null and fails the check below.
            for (QAbstractButton* button : question->buttons())
                if (button->text() == (replace ? QStringLiteral("Replace") : QStringLiteral("Cancel")))
                    answer = qobject_cast<QPushButton*>(button);
            QVERIFY(answer);
            QTest::mouseClick(answer, Qt::LeftButton);
        }
        // Only the kept row expects the old bytes; a new file and a replaced one both hold "new".
        QCOMPARE(contentsOf(target), QByteArray(exists && !replace ? "kept" : "new"));
        // The name as typed must not be created beside the one with the extension.
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("minutes"))));
    }

    void failedWriteIsReported() {
        QTemporaryDir folder;
        const QString readOnly = readOnlyFolder(folder);
        QWidget owner;
        owner.show();
        Recorder recorder;
        QFileDialog* dialog = SaveFileFlow::open(&owner, recorder.request(QStringLiteral("text")));
        fill(dialog, readOnly + QStringLiteral("/notes.md"));
        // One failed write gives one message, not a repeat for each step that noticed it.
        QCOMPARE(recorder.failures.size(), 1);
        // Only the start is compared, because the reason in the parentheses depends on the system
        // and on which folder was used.
        QVERIFY2(recorder.failures.first().startsWith(
                     QStringLiteral("Failed to save file: The file “notes.md” could not be written (")),
                 qPrintable(recorder.failures.first()));
        QVERIFY(!QFile::exists(readOnly + QStringLiteral("/notes.md")));
        // Gives back the write permission that readOnlyFolder() took from the scratch folder,
        // before the folder's destructor removes it.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void dialogGoesWithItsOwner() {
        QTemporaryDir folder;
        // Held by pointer so that the test can destroy the owner while the dialog is open.
        auto owner = std::make_unique<QWidget>();
        owner->show();
        Recorder recorder;
        // QPointer turns null when the dialog is deleted, which makes its end visible without
        // touching freed memory.
        QPointer<QFileDialog> dialog = SaveFileFlow::open(owner.get(), recorder.request(QStringLiteral("x")));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The path is typed but Return is not pressed, so the dialog goes away with a name filled
        // in and never accepted.
        QTest::keyClicks(name, QStringLiteral("/late.md"));
        owner.reset();
        // The dialog is gone at once, as a child deleted with its parent, not on a later turn of
        // the event loop.
        QVERIFY(dialog.isNull());
        // Lets queued events run, so a callback that came late would be recorded before the lists
        // are checked.
        QTest::qWait(10);
        QVERIFY(recorder.written.isEmpty());
        QVERIFY(recorder.failures.isEmpty());
    }
};

NUVRA_TEST(SaveFileFlowTest)
#include "SaveFileFlowTest.moc"
