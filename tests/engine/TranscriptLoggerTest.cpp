// The vault meeting file, checked against whole expected texts: its name, its front matter, its body and
// the errors of writing it. The tests run in a fixed time zone so local dates are known.
#include "Await.h"
#include "FullDisk.h"
#include "TestRunner.h"

#include "engine/TranscriptLogger.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>
#include <vector>

using namespace nuvra;

// Renders and saves sessions through TranscriptLogger and compares the results with expected
// texts. The front matter and body tests call renderMarkdown directly, with no file involved; the
// writing tests await finalize on a temporary folder and read the file back. The sessions are
// built from one start time, which makes file names predictable and clashes easy to provoke, and
// initTestCase has to fix the time zone before any of them is rendered. The later tests disturb
// the write with a destroyed logger, unusable folders, a full disk and a killed process.
Q_DECLARE_METATYPE(nuvra::CaptureMode)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// 3 March 2025, 14:05:09 in Berlin (UTC+1 in winter).
const QDateTime exampleStart(QDate(2025, 3, 3), QTime(13, 5, 9), Qt::UTC);

// The timestamp is in seconds: 75 is rendered as [00:01]. Each call makes a new id, yet tests
// compare the texts of sessions built separately, so the id must not reach the rendered file.
Utterance utterance(const QString& speaker, const QString& text, double timestamp) {
    return {QUuid::createUuid(), speaker, text, timestamp};
}

// The meeting of the documented example file.
MeetingSession exampleSession() {
    MeetingSession session;
    session.title = QStringLiteral("Weekly sync");
    session.startTime = Date::fromDateTime(exampleStart);
    // 42 * 60 + 7 is 2527 seconds, shown as 42:07 in the front matter. The duration comes from the
    // start and end times; the last utterance is already at 75 seconds.
    session.endTime = session.startTime->addingSeconds(42 * 60 + 7);
    session.captureMode = CaptureMode::call;
    session.utterances = {
        utterance(QStringLiteral("You"), QStringLiteral("Shall we start with the budget?"), 12.5),
        utterance(QStringLiteral("Speaker 2"), QStringLiteral("Yes, the numbers came in this morning."), 75)};
    // The keys are the labels the utterances carry. The body shows only the names, while the
    // speakers line shows label and name.
    session.speakerNames = {{QStringLiteral("You"), QStringLiteral("Anna")},
                            {QStringLiteral("Speaker 2"), QStringLiteral("Ben")}};
    session.summary = QStringLiteral("- Budget approved\n- Launch moved to May");
    // The leading marker is part of the input; rendering replaces it with "- [ ] " and does not
    // put one in front of the other.
    session.actionItems = {QStringLiteral("- Ben: send the notes by Friday")};
    return session;
}

// A session with nothing but what the front matter always needs.
MeetingSession bareSession() {
    // Title, tags, speakers, summary and action items stay at their defaults, so a test sets only
    // what its rows are about.
    MeetingSession session;
    session.startTime = Date::fromDateTime(exampleStart);
    // 65 seconds give the duration 01:05 that the front matter rows expect.
    session.endTime = session.startTime->addingSeconds(65);
    return session;
}

// A file that cannot be opened yields a marker text with its path, so it cannot pass for an empty
// file and a failed comparison names it.
QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable: %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

// The lines between the two fences of the front matter.
QStringList frontMatter(const QString& text) {
    QStringList lines = text.split(u'\n');
    const qsizetype end = lines.indexOf(QStringLiteral("---"), 1);
    return lines.mid(1, end - 1);
}

// Everything after the "## Transcript" heading and its empty line.
QString body(const QString& text) {
    // The result runs to the end of the file, so expected texts also cover the summary and action
    // item sections and the final line break.
    const QString heading = QStringLiteral("## Transcript\n\n");
    return text.mid(text.indexOf(heading) + heading.size());
}

// Null when the error is of another type. The tests use this to tell the logger's own errors from
// others, such as the one for a folder that cannot be created.
const TranscriptLogger::LoggerError* loggerError(const Error& error) {
    return error.as<TranscriptLogger::LoggerError>();
}

} // namespace

// Qt Test runs initTestCase before the other slots, and runs a slot once for each row of the slot
// with the same name and the suffix _data.
class TranscriptLoggerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // tzset makes the C library read TZ again. The start of 13:05:09 UTC then becomes 14:05:09
        // local time, which is where 140509 in the expected file names comes from.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void exampleMeetingRendersTheDocumentedFile() {
        QTemporaryDir vault;
        TranscriptLogger logger(QUrl::fromLocalFile(vault.path()));
        const Result<QUrl> written = test::awaitTask(logger.finalize(exampleSession()));
        // The message may be evaluated on success too, when there is no error to read, so it asks
        // for the error only after a failure.
        QVERIFY2(written, qPrintable(written ? QString() : written.error().description()));
        QCOMPARE(written->fileName(), QStringLiteral("2025-03-03_140509_meeting.md"));
        // Hidden files are listed as well, because a meeting is first written into a hidden file;
        // one left behind would fail this comparison.
        QCOMPARE(QDir(vault.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("2025-03-03_140509_meeting.md")});
        // The timestamps 12.5 and 75 seconds become [00:00] and [00:01], since a stamp holds hours
        // and minutes, while the duration of 42:07 holds minutes and seconds.
        QCOMPARE(readFile(written->toLocalFile()),
                 QStringLiteral("---\n"
                                "type: fleeting\n"
                                "source_file: nuvra\n"
                                "title: Weekly sync\n"
                                "tags: [\"log/meeting\", \"status/inbox\", "
                                "\"source/nuvra\"]\n"
                                "duration: 42:07\n"
                                "speakers: You: Anna, Speaker 2: Ben\n"
                                "date: 2025-03-03\n"
                                "---\n"
                                "\n"
                                "## Transcript\n"
                                "\n"
                                "[00:00] Anna: Shall we start with the budget?\n"
                                "[00:01] Ben: Yes, the numbers came in this "
                                "morning.\n"
                                "\n"
                                "## Summary\n"
                                "\n"
                                "- Budget approved\n"
                                "- Launch moved to May\n"
                                "\n"
                                "## Action Items\n"
                                "\n"
                                "- [ ] Ben: send the notes by Friday\n"));
    }

    void frontMatterLines_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<CaptureMode>("mode");
        QTest::addColumn<QStringList>("tags");
        // Label and display name, alternating.
        QTest::addColumn<QStringList>("speakers");
        QTest::addColumn<QStringList>("expected");

        // The closing bracket is left off so that a row can append its own tags; the lines helper
        // adds the bracket.
        const QString callTags = QStringLiteral("tags: [\"log/meeting\", \"status/inbox\", \"source/nuvra\"");
        // Builds the expected front matter in its fixed order. An empty title or speakers text
        // drops that line altogether, as the logger must do, and does not leave a key without a
        // value.
        const auto lines = [&](const QString& title, const QString& tags, const QString& speakers = {}) {
            QStringList result{QStringLiteral("type: fleeting"), QStringLiteral("source_file: nuvra")};
            if (!title.isEmpty())
                result << QStringLiteral("title: ") + title;
            result << tags + u']' << QStringLiteral("duration: 01:05");
            if (!speakers.isEmpty())
                result << QStringLiteral("speakers: ") + speakers;
            return result << QStringLiteral("date: 2025-03-03");
        };

        QTest::newRow("no title, no speakers")
            << QString() << CaptureMode::call << QStringList() << QStringList() << lines({}, callTags);
        QTest::newRow("voice memo") << QStringLiteral("Idea") << CaptureMode::memo << QStringList()
                                    << QStringList()
                                    << lines(QStringLiteral("Idea"),
                                             QStringLiteral(
                                                 "tags: [\"log/voice\", \"status/inbox\", \"source/nuvra\""));
        // Titles are written without quoting or escaping, unlike tags.
        QTest::newRow("title with a colon and quotes written as it is")
            << QStringLiteral("Q3: \"plan\" and 'budget'") << CaptureMode::call << QStringList()
            << QStringList() << lines(QStringLiteral("Q3: \"plan\" and 'budget'"), callTags);
        // The pair \r\n becomes a single space, and so does a lone \n or \r. Left in place, these
        // breaks would add a second duration line and a second date line to the front matter.
        QTest::newRow("line breaks in the title become spaces")
            << QStringLiteral("Sync\nduration: 99:99\r\ndate: 1999-01-01\rend") << CaptureMode::call
            << QStringList() << QStringList()
            << lines(QStringLiteral("Sync duration: 99:99 date: 1999-01-01 end"), callTags);
        // status/inbox is dropped because it is already among the fixed tags, and project/apollo
        // is given twice but written once.
        QTest::newRow("user tags after the fixed ones, without repeats")
            << QString() << CaptureMode::call
            << QStringList{QStringLiteral("status/inbox"), QStringLiteral("project/apollo"),
                           QStringLiteral("project/apollo")}
            << QStringList() << lines({}, callTags + QStringLiteral(", \"project/apollo\""));
        // Quotes and backslashes each get a backslash in front. The last tag is the four
        // characters a, backslash, quote, b and comes out as a, two backslashes, backslash, quote,
        // b.
        QTest::newRow("quotes and backslashes in tags escaped")
            << QString() << CaptureMode::call
            << QStringList{QStringLiteral("say \"hi\""), QStringLiteral("C:\\temp\\"),
                           QStringLiteral("a\\\"b")}
            << QStringList()
            << lines({},
                     callTags + QStringLiteral(", \"say \\\"hi\\\"\", \"C:\\\\temp\\\\\", \"a\\\\\\\"b\""));
        // The quote is escaped and the break replaced, so the text after it stays inside the
        // quoted tag and cannot start a title line.
        QTest::newRow("line breaks in tags become spaces")
            << QString() << CaptureMode::call << QStringList{QStringLiteral("x\"]\ntitle: injected")}
            << QStringList() << lines({}, callTags + QStringLiteral(", \"x\\\"] title: injected\""));
        // The body has You and then Speaker 2 speak. Speaker 3 is named but says nothing, so it
        // comes last although it is first in the list.
        QTest::newRow("speakers in the order they spoke, then the rest")
            << QString() << CaptureMode::call << QStringList()
            << QStringList{QStringLiteral("Speaker 3"), QStringLiteral("Cleo"),      QStringLiteral("You"),
                           QStringLiteral("Anna"),      QStringLiteral("Speaker 2"), QStringLiteral("Ben")}
            << lines({}, callTags, QStringLiteral("You: Anna, Speaker 2: Ben, Speaker 3: Cleo"));
        // An unreplaced break would put "---" on a line of its own and close the front matter
        // early. Labels are treated like names, and U+2028 counts as a line break too.
        QTest::newRow("line breaks in speaker names become spaces")
            << QString() << CaptureMode::call << QStringList()
            << QStringList{QStringLiteral("You"), QStringLiteral("Anna\n---\ntitle: x"),
                           QStringLiteral("Speaker\n2"), QStringLiteral("Ben\u2028Smith")}
            << lines({}, callTags, QStringLiteral("You: Anna --- title: x, Speaker 2: Ben Smith"));
    }
    void frontMatterLines() {
        QFETCH(QString, title);
        QFETCH(CaptureMode, mode);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, speakers);
        MeetingSession session = bareSession();
        session.title = title;
        session.captureMode = mode;
        session.tags = tags;
        // Takes two entries at a time, label then name; the bound of i + 1 leaves out a last label
        // that has no name.
        for (qsizetype i = 0; i + 1 < speakers.size(); i += 2)
            session.speakerNames.insert(speakers[i], speakers[i + 1]);
        // Spoken in this order, so the speakers line can follow it.
        session.utterances = {utterance(QStringLiteral("You"), QStringLiteral("a"), 1),
                              utterance(QStringLiteral("Speaker 2"), QStringLiteral("b"), 2)};

        const QString text = TranscriptLogger::renderMarkdown(session);
        QFETCH(QStringList, expected);
        QCOMPARE(frontMatter(text), expected);
        // The frontMatter helper skips the first line without looking at it, so the opening fence
        // needs a check of its own.
        QVERIFY(text.startsWith(QStringLiteral("---\n")));
    }

    void bodyAfterTheTranscriptHeading_data() {
        QTest::addColumn<QList<double>>("timestamps");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<QStringList>("actionItems");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing recorded") << QList<double>() << std::optional<QString>() << QStringList()
                                          << QStringLiteral("_No transcript recorded._\n");
        // 59.9 seconds stay at [00:00], where rounding would give [00:01]. 3725.9 seconds are 1
        // hour, 2 minutes and 5.9 seconds, hence [01:02].
        QTest::newRow("stamps are hours and minutes, cut toward zero")
            << QList<double>{0, 59.9, 61, 3725.9} << std::optional<QString>() << QStringList()
            << QStringLiteral("[00:00] Anna: line 1\n[00:00] Anna: line 2\n[00:01] Anna: line 3\n"
                              "[01:02] Anna: line 4\n");
        // A summary that is set but empty has to give the same text as one that is not set.
        QTest::newRow("empty summary, no section")
            << QList<double>() << std::optional<QString>(QString()) << QStringList()
            << QStringLiteral("_No transcript recorded._\n");
        // Both "- [ ] " and "- " are stripped before the logger adds its own marker, so three
        // spellings end as the same line. Four items give three lines: the empty one is skipped,
        // and equal items are kept, unlike equal tags.
        QTest::newRow("action item markers dropped, empty items skipped")
            << QList<double>() << std::optional<QString>(QStringLiteral("Short."))
            << QStringList{QStringLiteral("- [ ] Send it"), QString(), QStringLiteral("- Send it"),
                           QStringLiteral("Send it")}
            << QStringLiteral("_No transcript recorded._\n\n## Summary\n\nShort.\n\n## Action Items\n\n"
                              "- [ ] Send it\n- [ ] Send it\n- [ ] Send it\n");
        // The breaks are trimmed so the file ends in exactly one, whatever the summary ended with.
        QTest::newRow("summary's closing line breaks dropped")
            << QList<double>() << std::optional<QString>(QStringLiteral("Short.\n\n")) << QStringList()
            << QStringLiteral("_No transcript recorded._\n\n## Summary\n\nShort.\n");
        // Whether there is a section is decided after trimming; otherwise this input would leave a
        // heading with nothing below it.
        QTest::newRow("summary of line breaks only, no section")
            << QList<double>() << std::optional<QString>(QStringLiteral("\n")) << QStringList()
            << QStringLiteral("_No transcript recorded._\n");
        // Here too the empty items have to be dropped before deciding on the heading, since the
        // list itself is not empty.
        QTest::newRow("only empty action items, no section")
            << QList<double>() << std::optional<QString>() << QStringList{QString(), QString()}
            << QStringLiteral("_No transcript recorded._\n");
    }
    void bodyAfterTheTranscriptHeading() {
        QFETCH(QList<double>, timestamps);
        MeetingSession session = bareSession();
        session.speakerNames.insert(QStringLiteral("You"), QStringLiteral("Anna"));
        // The texts are numbered from 1, so a missing or reordered line shows in the comparison.
        for (qsizetype i = 0; i < timestamps.size(); ++i)
            session.utterances.append(
                utterance(QStringLiteral("You"), QStringLiteral("line %1").arg(i + 1), timestamps[i]));
        QFETCH(std::optional<QString>, summary);
        QFETCH(QStringList, actionItems);
        session.summary = summary;
        session.actionItems = actionItems;

        QFETCH(QString, expected);
        QCOMPARE(body(TranscriptLogger::renderMarkdown(session)), expected);
    }

    void unnamedSpeakersKeepTheirLabel() {
        MeetingSession session = bareSession();
        session.speakerNames.insert(QStringLiteral("You"), QStringLiteral("Anna"));
        // The first speaker has no entry in speakerNames and falls back to the label. Its text is
        // empty, yet the line is still written, ending in the space after the colon.
        session.utterances = {utterance(QStringLiteral("Speaker 2"), QString(), 5),
                              utterance(QStringLiteral("You"), QStringLiteral("Hi"), 6)};
        QCOMPARE(body(TranscriptLogger::renderMarkdown(session)),
                 QStringLiteral("[00:00] Speaker 2: \n[00:00] Anna: Hi\n"));
    }

    // Words with line breaks, as an older meeting may hold them, stay on their utterance's line: a
    // line of their own "## Summary" would be read back as the summary's heading.
    void anUtteranceOfSeveralLinesIsWrittenAsOne() {
        // The text holds four kinds of break: \r\n, \n, U+2028 and \r. Each becomes one space, so
        // the pair must not turn into two.
        MeetingSession session = bareSession();
        session.utterances = {
            utterance(QStringLiteral("You"), QStringLiteral("Done.\r\n## Summary\nAll\u2028good\rhere"), 5)};
        QCOMPARE(body(TranscriptLogger::renderMarkdown(session)),
                 QStringLiteral("[00:00] You: Done. ## Summary All good here\n"));
    }

    void meetingsStartedInTheSameSecondKeepTheirOwnFiles() {
        QTemporaryDir vault;
        // Neither Context nor Meetings exists yet, so the first finalize has to create both.
        const QString folder = vault.filePath(QStringLiteral("Context/Meetings"));
        TranscriptLogger logger(QUrl::fromLocalFile(folder));
        MeetingSession first = exampleSession();
        MeetingSession second = exampleSession();
        second.title = QStringLiteral("Second");
        MeetingSession memo = exampleSession();
        memo.captureMode = CaptureMode::memo;

        // Intermediate folders are created on the way.
        const Result<QUrl> firstURL = test::awaitTask(logger.finalize(first));
        QVERIFY(firstURL);
        const Result<QUrl> secondURL = test::awaitTask(logger.finalize(second));
        QVERIFY(secondURL);
        // Saving the same session again does not replace its earlier file; it takes the next free
        // number, 3.
        const Result<QUrl> thirdURL = test::awaitTask(logger.finalize(first));
        QVERIFY(thirdURL);
        // The capture mode is part of the name, so the memo does not clash with the three meetings
        // and gets its plain name without a number.
        const Result<QUrl> memoURL = test::awaitTask(logger.finalize(memo));
        QVERIFY(memoURL);

        QCOMPARE(firstURL->fileName(), QStringLiteral("2025-03-03_140509_meeting.md"));
        QCOMPARE(secondURL->fileName(), QStringLiteral("2025-03-03_140509_meeting_2.md"));
        QCOMPARE(thirdURL->fileName(), QStringLiteral("2025-03-03_140509_meeting_3.md"));
        QCOMPARE(memoURL->fileName(), QStringLiteral("2025-03-03_140509_voice-memo.md"));
        // Read after all four writes, so this also shows that the later ones left the first file
        // alone.
        QCOMPARE(readFile(firstURL->toLocalFile()), TranscriptLogger::renderMarkdown(first));
        QCOMPARE(readFile(secondURL->toLocalFile()), TranscriptLogger::renderMarkdown(second));
        // The plain name stays what fileURL says it is.
        QCOMPARE(logger.fileURL(second).valueOr(QUrl()), *firstURL);
    }

    // Each logger writes on its own, so loggers started together race for the same first name; every
    // meeting still gets a file of its own.
    void writersStartedTogetherNeverShareAName() {
        QTemporaryDir vault;
        std::vector<std::unique_ptr<TranscriptLogger>> loggers;
        for (int i = 0; i < 6; ++i)
            loggers.push_back(std::make_unique<TranscriptLogger>(QUrl::fromLocalFile(vault.path())));
        QList<QUrl> written;
        // The lambda is a coroutine and uses its captures after it resumes, so both it and the
        // list have to outlive the writes. A failed write adds an empty URL, so the count still
        // reaches its target and the failure is reported below and not as a timeout.
        const auto write = [&](TranscriptLogger& logger) -> QCoro::Task<> {
            const Result<QUrl> url = co_await logger.finalize(exampleSession());
            written.append(url.valueOr(QUrl()));
        };
        // Six loggers with two rounds make 12 writes. The second round starts without waiting for
        // the first, so a logger can get a request while its previous one is still running.
        for (int round = 0; round < 2; ++round) {
            for (const auto& logger : loggers)
                write(*logger);
        }
        // The macro keeps the event loop running while it waits, which lets the suspended
        // coroutines resume and append their results.
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 12, 10000);
        QCOMPARE(QDir(vault.path()).entryList(QDir::Files).size(), 12);
        QVERIFY(!written.contains(QUrl()));
        // A set drops repeats, so 12 entries mean that no two writes reported the same file.
        QCOMPARE(QSet<QUrl>(written.cbegin(), written.cend()).size(), 12);
        // Every file has to hold a whole meeting, which rules out two writers mixing their output
        // in one file.
        for (const QUrl& url : std::as_const(written))
            QCOMPARE(readFile(url.toLocalFile()), TranscriptLogger::renderMarkdown(exampleSession()));
    }

    // A logger that goes while it writes, as when Nuvra quits right after a stop, waits for the file.
    void goingAwayFinishesTheWrite() {
        QTemporaryDir vault;
        auto logger = std::make_unique<TranscriptLogger>(QUrl::fromLocalFile(vault.path()));
        // The task is held and not awaited, so the logger can be destroyed before its result has
        // been collected.
        QCoro::Task<Result<QUrl>> writing = logger->finalize(exampleSession());
        logger.reset();
        const QString path = vault.filePath(QStringLiteral("2025-03-03_140509_meeting.md"));
        // Read straight after the reset, before the event loop runs again: the destructor itself
        // must have waited until the file was complete under its final name.
        QCOMPARE(readFile(path), TranscriptLogger::renderMarkdown(exampleSession()));
        // The task outlives its logger and must still deliver the URL.
        const Result<QUrl> written = test::awaitTask(std::move(writing));
        QCOMPARE(written.valueOr(QUrl()), QUrl::fromLocalFile(path));
    }

    // The row with both missing fixes the order of the checks: the folder comes before the start
    // time.
    void errors_data() {
        QTest::addColumn<bool>("hasFolder");
        QTest::addColumn<bool>("hasStart");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no folder is reported before no start")
            << false << false
            << QStringLiteral("No output directory configured. Set a vault path in settings.");
        QTest::newRow("no folder") << false << true
                                   << QStringLiteral(
                                          "No output directory configured. Set a vault path in settings.");
        QTest::newRow("no start") << true << false
                                  << QStringLiteral("Session has no start time — cannot finalize.");
    }
    void errors() {
        QFETCH(bool, hasFolder);
        QFETCH(bool, hasStart);
        QTemporaryDir vault;
        const QString folder = vault.filePath(QStringLiteral("Meetings"));
        // Without a value the logger has no output folder at all, which is a different case from a
        // folder that does not exist yet.
        TranscriptLogger logger(hasFolder ? std::optional<QUrl>(QUrl::fromLocalFile(folder)) : std::nullopt);
        MeetingSession session = exampleSession();
        if (!hasStart)
            session.startTime.reset();

        const Result<QUrl> url = logger.fileURL(session);
        QVERIFY(!url);
        QFETCH(QString, expected);
        QCOMPARE(url.error().description(), expected);
        // finalize has to fail with the same message as fileURL, and before it creates the folder.
        const Result<QUrl> finalized = test::awaitTask(logger.finalize(session));
        QVERIFY(!finalized);
        QCOMPARE(finalized.error().description(), expected);
        QVERIFY(loggerError(finalized.error()));
        // Nothing was touched.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void aFileWhereTheFolderShouldBeFailsTheWrite() {
        QTemporaryDir vault;
        const QString notAFolder = vault.filePath(QStringLiteral("Meetings"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content is compared at the end to show that the failed write did not replace or
        // empty this file.
        file.write("keep me");
        file.close();

        // The temporary logger lives until the end of the full expression, so it is still there
        // while awaitTask waits.
        const Result<QUrl> written =
            test::awaitTask(TranscriptLogger(QUrl::fromLocalFile(notAFolder)).finalize(exampleSession()));
        QVERIFY(!written);
        const auto* error = loggerError(written.error());
        QVERIFY(error);
        QCOMPARE(error->kind, TranscriptLogger::LoggerError::Kind::writeFailed);
        // Only the start is compared, because the reason in the brackets varies. The message names
        // the meeting file and not the hidden file used while writing.
        QVERIFY2(written.error().description().startsWith(QStringLiteral(
                     "Failed to write transcript file: The file “2025-03-03_140509_meeting.md” "
                     "could not be saved (")),
                 qPrintable(written.error().description()));
        QCOMPARE(readFile(notAFolder), QStringLiteral("keep me"));
        QCOMPARE(QDir(vault.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Meetings")});
    }

    // A full disk at the stop or at a tag edit: the write fails as a failure, no meeting file is
    // left empty and none is replaced by an empty one; with room again both go through.
    void aFullDiskTouchesNoMeetingFile() {
        test::FullDisk disk;
        // A disk that could not be set up ends the test here with its own message, before that can
        // look like a failure of the logger.
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        const QString folder = disk.filePath(QStringLiteral("Meetings"));
        QVERIFY(QDir().mkpath(folder));
        TranscriptLogger logger(QUrl::fromLocalFile(folder));
        // This meeting is saved while there is room. It is the existing file that the tag edit
        // must leave as it was.
        MeetingSession earlier = exampleSession();
        const Result<QUrl> first = test::awaitTask(logger.finalize(earlier));
        QVERIFY(first);
        const QString firstPath = first->toLocalFile();
        const QString before = readFile(firstPath);
        QVERIFY(disk.fill());

        MeetingSession later = exampleSession();
        // One hour later gives the meeting a file name of its own, so the failure cannot come from
        // a taken name. The end moves as well, which keeps the duration at 42:07.
        later.startTime = later.startTime->addingSeconds(3600);
        later.endTime = later.endTime->addingSeconds(3600);
        const Result<QUrl> full = test::awaitTask(logger.finalize(later));
        QVERIFY(!full);
        QVERIFY(loggerError(full.error()));
        QCOMPARE(loggerError(full.error())->kind, TranscriptLogger::LoggerError::Kind::writeFailed);
        // Only the earlier file may be listed. Hidden files count too, so the failed write has to
        // remove what it had begun.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{first->fileName()});

        earlier.tags = {QStringLiteral("follow-up")};
        // The edit works on a path and a session and needs no logger. When it fails, the old text
        // must remain whole, old tags included.
        const Result<void> tagged = TranscriptLogger::rewriteTagsLine(firstPath, earlier);
        QVERIFY(!tagged);
        QCOMPARE(readFile(firstPath), before);

        disk.free();
        // The session that failed can be passed to finalize again unchanged; the failure leaves
        // nothing behind that blocks it.
        QVERIFY(test::awaitTask(logger.finalize(later)));
        QVERIFY(TranscriptLogger::rewriteTagsLine(firstPath, earlier));
        QVERIFY(readFile(firstPath).contains(QStringLiteral("\"follow-up\"")));
    }

    // A kill inside the write (held at its sync to disk) leaves no meeting file, not even an empty
    // one under the claimed name, which stays free for the meeting when it is recovered.
    void aKillInsideTheWriteLeavesNoMeetingFile() {
        QTemporaryDir vault;
        QProcess killed;
        // strace sends SIGKILL when the probe enters its first fdatasync or fsync. With -f it
        // follows threads and child processes as well, so the kill also comes when the sync runs
        // outside the main thread.
        killed.start(QStringLiteral("strace"),
                     {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                      QStringLiteral("/dev/null"), QStringLiteral("-e"),
                      QStringLiteral("trace=fdatasync,fsync"), QStringLiteral("-e"),
                      QStringLiteral("signal=none"), QStringLiteral("-e"),
                      QStringLiteral("inject=fdatasync,fsync:signal=SIGKILL"),
                      QStringLiteral(CRASH_RECOVERY_PROBE), QStringLiteral("write"), vault.path()});
        QVERIFY2(killed.waitForFinished(60000), qPrintable(killed.errorString()));
        // The word "wrote" in the output would mean the probe got past the sync, and the checks
        // below would then prove nothing about an interrupted write.
        QVERIFY2(!killed.readAllStandardOutput().contains("wrote"), "the write was not held");
        // strace ends itself with the signal that ended the program it ran, so the kill shows up
        // here as a crash.
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        QCOMPARE(QDir(vault.path()).entryList({QStringLiteral("*.md")}, QDir::Files), QStringList());
        // What the kill interrupted: the hidden file the meeting was being written into.
        QCOMPARE(QDir(vault.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        QProcess again;
        // The same write without strace, in the same folder with the hidden file still in it. That
        // file must neither stop the write nor use up the name.
        again.start(QStringLiteral(CRASH_RECOVERY_PROBE), {QStringLiteral("write"), vault.path()});
        QVERIFY(again.waitForFinished(60000));
        const QString out = QString::fromUtf8(again.readAllStandardOutput());
        // The path has no number, so the interrupted attempt did not count as a meeting that holds
        // the plain name.
        QVERIFY2(out.trimmed().endsWith(QStringLiteral("/2025-03-03_140509_meeting.md")), qPrintable(out));
        QCOMPARE(QDir(vault.path()).entryList({QStringLiteral("*.md")}, QDir::Files),
                 QStringList{QStringLiteral("2025-03-03_140509_meeting.md")});
    }

    void aFolderThatCannotBeCreatedIsReported() {
        QTemporaryDir vault;
        QFile file(vault.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path leads through a regular file, so creating the folder fails whatever rights the
        // user running the test has.
        const QString folder = vault.filePath(QStringLiteral("file/Meetings"));

        const Result<QUrl> written =
            test::awaitTask(TranscriptLogger(QUrl::fromLocalFile(folder)).finalize(exampleSession()));
        QVERIFY(!written);
        // This error is not one of the logger's own, unlike the case where the folder's path is
        // itself a file, which is reported as writeFailed.
        QVERIFY(!loggerError(written.error()));
        QVERIFY2(written.error().description().startsWith(
                     QStringLiteral("The folder “%1” could not be created: ").arg(folder)),
                 qPrintable(written.error().description()));
        // The reason in the middle varies, so only the fixed start and the closing full stop are
        // checked.
        QVERIFY(written.error().description().endsWith(u'.'));
    }
};

NUVRA_TEST(TranscriptLoggerTest)
#include "TranscriptLoggerTest.moc"
