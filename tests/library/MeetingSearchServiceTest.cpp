// The search service on real files in a temporary vault: what a scan reads and leaves out, the order,
// the listing and full-text search, a folder that changes or cannot be read, and supersession.
#include "Await.h"
#include "LibraryRig.h"
#include "MeetingVault.h"
#include "TestRunner.h"

#include "engine/MeetingFileName.h"
#include "library/MeetingSearchService.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace nuvra;
using nuvra::test::awaitTask;
using nuvra::test::ConsoleLines;
using nuvra::test::MeetingVault;

namespace {

// A local time in March 2025, so at(4, 9, 15) is 4 March, 09:15. With one month shared by these
// fixtures, a higher day always means a newer meeting.
QDateTime at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute));
}

// Keeps the order of the results, so comparing the returned list checks the sorting as well as
// which files were found.
QStringList names(const QList<MeetingResult>& results) {
    QStringList list;
    for (const MeetingResult& result : results)
        list.append(result.filename);
    return list;
}

// Waits for one search in the service's own lane. An answer without a value means a newer search
// overtook this one, which cannot happen while callers wait for each search in turn. It ends in
// qFatal because QVERIFY returns without a value and so cannot be used in a function that returns
// a list.
QList<MeetingResult> searched(MeetingSearchService& service, const QString& query) {
    const auto results = awaitTask(service.search(query));
    if (!results)
        qFatal("A lone search was reported as overtaken");
    return *results;
}

// Scans the folder to the end, then lists what the service holds by searching for an empty query.
// The list is therefore what the cache shows after the scan, including what an earlier scan left
// there, and it is cut at fifty entries like any other search.
QList<MeetingResult> scanned(MeetingSearchService& service, const QUrl& folder) {
    // The coroutine uses the lambda's captures after it resumes. That works because the lambda
    // object lives until the end of this statement, and awaitTask finishes within it.
    awaitTask([&]() -> QCoro::Task<bool> {
        co_await service.buildIndex(folder);
        co_return true;
    }());
    return searched(service, QString());
}

// Searches in the lane given, or in the service's own, and keeps the answer when it comes.
QCoro::Task<> searchInto(MeetingSearchService& service, const MeetingSearchService::SearchLane* lane,
                         QString query, std::optional<QList<MeetingResult>>& answer, int& answered) {
    // A QCoro task starts running when it is called, so the search has been asked for by the time
    // searchInto first suspends. Callers can drop the returned task: the coroutine goes on by
    // itself, which is why the service, the answer and the counter it refers to must outlive it.
    // The query is taken by value and lives in the coroutine.
    QCoro::Task<std::optional<QList<MeetingResult>>> searching =
        lane ? service.search(std::move(query), *lane) : service.search(std::move(query));
    answer = co_await searching;
    // Counted after the answer is stored, so a test that sees the expected count can read all the
    // answers. Overtaken searches count too.
    ++answered;
}

// Holds the service's worker until released, so calls queue up behind it.
class Hold {
public:
    // Puts a job on the worker that blocks at the semaphore. The job owns a share of the
    // semaphore, so it can still wake up after this object, or the service, is gone.
    explicit Hold(MeetingSearchService& service) {
        service.runInTurn([gate = m_gate] { gate->acquire(); });
    }
    // Releases on every way out of a test. A failed QVERIFY returns early, and without this the
    // worker would stay blocked at the semaphore.
    ~Hold() { release(); }
    void release() {
        // The exchange lets a single permit through however often release is called, so an
        // explicit release followed by the destructor is fine.
        if (!std::exchange(m_released, true))
            m_gate->release();
    }

private:
    // Starts with no permits, so the job's acquire blocks. If release comes before the worker
    // reaches the job, the permit is kept and the job passes straight through.
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_released = false;
};

} // namespace

class MeetingSearchServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The meetings are added out of order on purpose, so the expected order can come only from
    // sorting. Two share the start 4 March, 09:15, and the unnumbered file comes before the one
    // ending in _2. The undated files follow by name, although notes.md was written before
    // agenda.md.
    void readsMeetingFilesNewestFirstWithUndatedLast() {
        MeetingVault vault;
        vault.add(at(4, 9, 15), QStringLiteral("Planning"));
        MeetingVault::Meeting memo;
        memo.start = at(5, 8);
        memo.mode = CaptureMode::memo;
        memo.lines = {QStringLiteral("Buy milk.")};
        // 65 seconds is one minute and five seconds, expected below as the duration 01:05.
        memo.seconds = 65;
        vault.add(memo);
        // Copies the memo's line and length. Only the start, the mode and the number differ.
        MeetingVault::Meeting second = memo;
        second.start = at(4, 9, 15);
        second.mode = CaptureMode::call;
        second.number = 2;
        vault.add(second);
        vault.add(at(3, 17));
        vault.addFile(QStringLiteral("notes.md"), "Loose notes\n");
        vault.addFile(QStringLiteral("agenda.md"), "Agenda\n");

        MeetingSearchService service;
        // Before the first scan there is no scan date at all, rather than some default time.
        QVERIFY(!service.lastScanDate());
        const QList<MeetingResult> results = scanned(service, vault.meetingsURL());
        QCOMPARE(names(results), QStringList({QStringLiteral("2025-03-05_080000_voice-memo.md"),
                                              QStringLiteral("2025-03-04_091500_meeting.md"),
                                              QStringLiteral("2025-03-04_091500_meeting_2.md"),
                                              QStringLiteral("2025-03-03_170000_meeting.md"),
                                              QStringLiteral("agenda.md"), QStringLiteral("notes.md")}));
        QVERIFY(service.lastScanDate());

        const MeetingResult& newest = results[0];
        QCOMPARE(newest.captureMode, QStringLiteral("memo"));
        QCOMPARE(newest.date, std::optional<QDateTime>(at(5, 8)));
        QCOMPARE(newest.duration, QStringLiteral("01:05"));
        // A meeting without a title gives an empty string. The file name is not put in its place.
        QCOMPARE(newest.title, QString());
        QCOMPARE(newest.preview, QStringLiteral("[00:00] You: Buy milk."));
        QCOMPARE(newest.url,
                 QUrl::fromLocalFile(vault.meetingsPath() + QStringLiteral("/") + newest.filename));
        QCOMPARE(newest.id, newest.url);
        QCOMPARE(results[1].title, QStringLiteral("Planning"));
        QCOMPARE(results[1].captureMode, QStringLiteral("meeting"));
        // The _2 at the end of the file name must not disturb the reading of the date and time
        // before it.
        QCOMPARE(results[2].date, std::optional<QDateTime>(at(4, 9, 15)));
        // An undated file has no date, and without a recorded duration that field stays empty, but
        // its text still supplies a preview.
        QCOMPARE(results[4].date, std::nullopt);
        QCOMPARE(results[4].duration, QString());
        QCOMPARE(results[4].preview, QStringLiteral("Agenda"));
    }

    // The second value picks the branch in the test below that creates the entry, so a new row
    // needs a branch of its own there. Without one, nothing extra is created and the row passes
    // without testing anything.
    void leavesOutWhatIsNoMeetingFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("extension in capitals") << QStringLiteral("capitals");
        QTest::newRow("other extension") << QStringLiteral("other");
        QTest::newRow("in Archive") << QStringLiteral("archive");
        QTest::newRow("in another subfolder") << QStringLiteral("subfolder");
        QTest::newRow("hidden") << QStringLiteral("hidden");
        QTest::newRow("invalid UTF-8") << QStringLiteral("invalid");
        QTest::newRow("named pipe") << QStringLiteral("pipe");
        QTest::newRow("socket") << QStringLiteral("socket");
        QTest::newRow("folder named .md") << QStringLiteral("folder");
        QTest::newRow("dangling link") << QStringLiteral("dangling");
    }
    // Each row places one unwanted entry beside a proper meeting and expects the meeting alone.
    // The unwanted entry is dated two days later, so it would head the list if it were read.
    void leavesOutWhatIsNoMeetingFile() {
        QFETCH(QString, kind);
        MeetingVault vault;
        vault.add(at(4, 9));
        const QDir meetings(vault.meetingsPath());
        // Well-formed content, so a file that holds it can be left out only for its name or its
        // place. The row for invalid UTF-8 writes its own bytes instead: C3 opens a two-byte
        // sequence, and 28 cannot continue one.
        const QByteArray valid = "---\ntitle: Left out\n---\nText\n";
        const QString name = QStringLiteral("2025-03-06_100000_meeting.md");
        // The named pipe matters beyond the listing: opening a pipe for reading blocks until
        // someone writes to it, so a scan that opened this one would hang.
        if (kind == QLatin1String("capitals"))
            vault.addFile(QStringLiteral("2025-03-06_100000_meeting.MD"), valid);
        else if (kind == QLatin1String("other"))
            vault.addFile(QStringLiteral("2025-03-06_100000_meeting.md.txt"), valid);
        else if (kind == QLatin1String("archive"))
            vault.addFile(QStringLiteral("Archive/") + name, valid);
        else if (kind == QLatin1String("subfolder"))
            vault.addFile(QStringLiteral("2025/") + name, valid);
        else if (kind == QLatin1String("hidden"))
            vault.addFile(QStringLiteral(".") + name, valid);
        else if (kind == QLatin1String("invalid"))
            vault.addFile(name, QByteArray("---\ntitle: Bad \xC3\x28 bytes\n---\n"));
        else if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(meetings.filePath(name)).constData(), 0600), 0);
        else if (kind == QLatin1String("socket")) {
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Zeroed first, so the path copied in below is followed by a terminating null.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(meetings.filePath(name));
            // The address has a small fixed array for the path. A long temporary folder could
            // exceed it, so this stops the test before the copy writes past the end. The strict
            // comparison leaves room for the null.
            QVERIFY(size_t(path.size()) < sizeof address.sun_path);
            std::copy(path.begin(), path.end(), address.sun_path);
            // Binding is what creates the entry in the folder. It stays there after the descriptor
            // is closed, so the scan still meets it.
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(socket);
        } else if (kind == QLatin1String("folder"))
            QVERIFY(meetings.mkdir(name));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(meetings.filePath(QStringLiteral("gone.md")), meetings.filePath(name)));

        MeetingSearchService service;
        QCOMPARE(names(scanned(service, vault.meetingsURL())),
                 QStringList{QStringLiteral("2025-03-04_090000_meeting.md")});
    }

    // A file of hundreds of megabytes (sparse here) is skipped unread and named in the log; one just
    // within the cap, as a long meeting may be, is still read and searched.
    void skipsFilesLargerThanAMeetingFileMayBe() {
        MeetingVault vault;
        vault.add(at(4, 9), QStringLiteral("Small"), QStringLiteral("The budget is agreed."));
        // addFile returns the path of the file it wrote, and the resize below stretches that same
        // file. Its start is proper front matter, so its size is the sole reason to skip it.
        QFile huge(vault.addFile(QStringLiteral("2025-03-06_100000_meeting.md"), "---\ntitle: Huge\n---\n"));
        QVERIFY(huge.resize(512LL * 1024 * 1024));
        QByteArray withinCap = "---\ntitle: Long\n---\n\nThe budget again.\n";
        // Pads the file to exactly maxReadBytes, which makes it the largest size still accepted.
        // The searched word stands before the padding.
        withinCap.append(QByteArray(MeetingFileName::maxReadBytes - withinCap.size(), 'x'));
        vault.addFile(QStringLiteral("2025-03-05_100000_meeting.md"), withinCap);
        // Gives back the large buffer before the scan reads the same amount from disk.
        withinCap.clear();

        ConsoleLines console;
        MeetingSearchService service;
        QCOMPARE(names(scanned(service, vault.meetingsURL())),
                 QStringList({QStringLiteral("2025-03-05_100000_meeting.md"),
                              QStringLiteral("2025-03-04_090000_meeting.md")}));
        QCOMPARE(console.startingWith(QStringLiteral("[MeetingSearch] Skipped ")),
                 QStringList{QStringLiteral("[MeetingSearch] Skipped 2025-03-06_100000_meeting.md: 512 MB, "
                                            "more than the 64 MB a meeting file may have")});
        // Both accepted files mention the budget, so the one at the limit was really searched and
        // not merely listed.
        QCOMPARE(searched(service, QStringLiteral("budget")).size(), 2);
    }

    // The link's target lies in the vault beside the meetings folder, where the scan does not
    // look. The single result therefore comes through the link, with the title read from the
    // target and the date name from the link.
    void readsALinkToAMeetingFile() {
        MeetingVault vault;
        const QString elsewhere = vault.vaultPath() + QStringLiteral("/kept.md");
        QFile file(elsewhere);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("---\ntitle: Linked\n---\nText\n");
        file.close();
        QVERIFY(
            QFile::link(elsewhere, vault.meetingsPath() + QStringLiteral("/2025-03-06_100000_meeting.md")));

        MeetingSearchService service;
        const QList<MeetingResult> results = scanned(service, vault.meetingsURL());
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].title, QStringLiteral("Linked"));
    }

    void listsAndFindsAtMostFifty() {
        MeetingVault vault;
        // One meeting an hour from midnight on 1 January. The last, number 59, falls on 3 January
        // at 11:00. The fifty newest are numbers 10 to 59, so the list ends with 1 January at
        // 10:00.
        for (int i = 0; i < 60; ++i)
            vault.add(QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(i * 3600), {},
                      QStringLiteral("status update"));
        MeetingSearchService service;
        const QList<MeetingResult> newest = scanned(service, vault.meetingsURL());
        QCOMPARE(newest.size(), 50);
        QCOMPARE(newest.first().filename, QStringLiteral("2025-01-03_110000_meeting.md"));
        QCOMPARE(newest.last().filename, QStringLiteral("2025-01-01_100000_meeting.md"));
        QCOMPARE(searched(service, QStringLiteral("status")).size(), 50);
    }

    // For "aa", the text "aaaa aaaa" counts 2 + 2 = 4, while "aaa aaaa" and "aa aaaa x" both count
    // 1 + 2 = 3, and the newer of the two comes first. Were overlaps counted, these would be 5 and
    // 4 and the tie would break the other way.
    void scoresByOccurrences_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("no overlap, ties newest first")
            << QStringLiteral("aa")
            << QStringList{QStringLiteral("four"), QStringLiteral("newer three"), QStringLiteral("three")};
        QTest::newRow("capitals find either case")
            << QStringLiteral("Budget") << QStringList{QStringLiteral("budgets"), QStringLiteral("shouted")};
        // With its spaces, " word " misses both "swordfish" and "words". A trimmed query would
        // find the swordfish meeting as well.
        QTest::newRow("spaces around a word are searched")
            << QStringLiteral(" word ") << QStringList{QStringLiteral("word")};
        // The word stands in that meeting's title and not in its spoken line, so the match has to
        // come from the front matter.
        QTest::newRow("front matter counts")
            << QStringLiteral("shouted") << QStringList{QStringLiteral("shouted")};
        QTest::newRow("nothing") << QStringLiteral("absent") << QStringList{};
    }
    void scoresByOccurrences() {
        QFETCH(QString, query);
        QFETCH(QStringList, titles);
        MeetingVault vault;
        vault.add(at(1, 9), QStringLiteral("four"), QStringLiteral("aaaa aaaa"));
        vault.add(at(2, 9), QStringLiteral("three"), QStringLiteral("aaa aaaa"));
        vault.add(at(3, 9), QStringLiteral("newer three"), QStringLiteral("aa aaaa x"));
        vault.add(at(4, 9), QStringLiteral("budgets"), QStringLiteral("the budget and the BUDGET"));
        vault.add(at(5, 9), QStringLiteral("shouted"), QStringLiteral("BUDGET!"));
        vault.add(at(6, 9), QStringLiteral("word"), QStringLiteral("one word here"));
        vault.add(at(7, 9), QStringLiteral("swordfish"), QStringLiteral("swordfish words"));

        MeetingSearchService service;
        // Called to fill the cache. The listing it returns is not needed here.
        scanned(service, vault.meetingsURL());
        QStringList found;
        for (const MeetingResult& result : searched(service, query))
            found.append(result.title);
        QCOMPARE(found, titles);
    }

    // A query of nothing but white space behaves like an empty one: it lists the meetings with
    // their previews instead of looking for the spaces in the text.
    void givesSnippetsForQueriesAndPreviewsForBlankOnes_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("preview");
        QTest::newRow("empty") << QString() << QStringLiteral("[00:00] You: The launch moves to May.");
        QTest::newRow("spaces") << QStringLiteral("   ")
                                << QStringLiteral("[00:00] You: The launch moves to May.");
        QTest::newRow("tab") << QStringLiteral("\t")
                             << QStringLiteral("[00:00] You: The launch moves to May.");
    }
    void givesSnippetsForQueriesAndPreviewsForBlankOnes() {
        QFETCH(QString, query);
        QFETCH(QString, preview);
        MeetingVault vault;
        vault.add(at(4, 9), QStringLiteral("Launch"), QStringLiteral("The launch moves to May."));
        MeetingSearchService service;
        scanned(service, vault.meetingsURL());
        const QList<MeetingResult> results = searched(service, query);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].preview, preview);

        // The match's surroundings, on one line, cut where the text goes on.
        const QString snippet = searched(service, QStringLiteral("MAY")).value(0).preview;
        QVERIFY2(snippet.startsWith(QStringLiteral("...")), qPrintable(snippet));
        QVERIFY2(snippet.endsWith(QStringLiteral("## Transcript  [00:00] You: The launch moves to May.")),
                 qPrintable(snippet));
    }

    // A search cuts its snippet from a stretch of the stored file around the match; it must come out as
    // the text helper cuts it from the whole text.
    void cutsSearchSnippetsAsFromTheWholeText_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("query");
        // This letter becomes two characters in lower case, an i and a combining dot. After 5000
        // of them, a position in the lower-cased text is 5000 characters ahead of the same place
        // in the original, so one cannot be used for the other.
        const QString dottedI(QChar(0x130));
        // The Kelvin sign becomes a plain k: still one character, but one byte of UTF-8 instead of
        // three. Here byte positions run behind after lower-casing.
        const QString kelvin(QChar(0x212A));
        // Two code points, each a surrogate pair in UTF-16 and four bytes in UTF-8. A stretch cut
        // at an arbitrary position can land inside one of them.
        const QString emoji = QStringLiteral("\U0001F44D\U0001F3FD");
        QTest::newRow("after letters that grow when lower-cased")
            << dottedI.repeated(5000) + QStringLiteral(" target ") + dottedI.repeated(300)
            << QStringLiteral("target");
        QTest::newRow("after letters that shrink when lower-cased")
            << kelvin.repeated(5000) + QStringLiteral("\nTarget.") << QStringLiteral("target");
        // The query is the combining dot alone. It is not in the content as written and appears
        // only when the letter is lower-cased, so the match starts in the middle of an original
        // character.
        QTest::newRow("inside a letter that grows")
            << QStringLiteral("abc ") + dottedI + QStringLiteral(" def") << QString(QChar(0x307));
        QTest::newRow("one long line")
            << QString(QLatin1Char('x')).repeated(20000) + QStringLiteral("target") +
                   QString(QLatin1Char('y')).repeated(20000)
            << QStringLiteral("target");
        QTest::newRow("emoji across the stretch's edge")
            << emoji.repeated(3000) + QStringLiteral("target") + emoji.repeated(3000)
            << QStringLiteral("target");
        QTest::newRow("near both ends") << QStringLiteral("Target\nend") << QStringLiteral("target");
        QTest::newRow("capitals of every kind around it")
            << QStringLiteral("\u00C0\u00C9\u00CE Stra\u00DFe \u03A3\u0391\u03A3 \u0410\u0411 ")
                       .repeated(3000) +
                   QStringLiteral("TARGET Target ") + QStringLiteral("\u00D6L \u0106").repeated(500)
            << QStringLiteral("target");
        QTest::newRow("later line of many")
            << QStringLiteral("filler line\n").repeated(2000) + QStringLiteral("the Target line\n") +
                   QStringLiteral("after\n").repeated(100)
            << QStringLiteral("target");
    }
    // The expected value is the helper's own result on the full text, so this checks that the two
    // ways agree, not what a snippet looks like. A change to the helper's format needs no change
    // here.
    void cutsSearchSnippetsAsFromTheWholeText() {
        QFETCH(QString, content);
        QFETCH(QString, query);
        MeetingVault vault;
        vault.addFile(QStringLiteral("notes.md"), content.toUtf8());
        MeetingSearchService service;
        scanned(service, vault.meetingsURL());
        const QList<MeetingResult> results = searched(service, query);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].preview, MeetingSearchService::snippet(content, query));
    }

    // A scan reads a file a buffer at a time and takes the listing's preview, title and duration from
    // as much of its start as settles them; they must come out as the text helpers give them from the
    // whole text.
    void listsFilesAsFromTheWholeText_data() {
        QTest::addColumn<QString>("content");
        const QString frontMatter = QStringLiteral("---\ntitle: Long\nduration: 01:02:03\n---\n");
        QTest::newRow("short") << frontMatter + QStringLiteral("One.\nTwo.\n\nThree.\nFour.\n");
        // Sixty thousand headings of eight bytes put 480,000 bytes between the front matter and
        // the first line of text.
        QTest::newRow("lines after a long stretch of headings")
            << frontMatter + QStringLiteral("## Part\n").repeated(60000) +
                   QStringLiteral("One.\nTwo.\nThree.\n");
        QTest::newRow("two lines, then one past the first look")
            << frontMatter + QStringLiteral("One.\nTwo.\n") + QStringLiteral("\n").repeated(300000) +
                   QStringLiteral("Three.\n");
        // The duration comes after some 390,000 bytes of filler, so the title is known long before
        // the duration and the end of the front matter are.
        QTest::newRow("a front matter that closes late")
            << QStringLiteral("---\ntitle: Late\n") + QStringLiteral("note: filler\n").repeated(30000) +
                   QStringLiteral("duration: 05:00\n---\nBody.\n");
        QTest::newRow("a front matter never closed")
            << QStringLiteral("---\ntitle: Open\n") + QStringLiteral("Text line.\n").repeated(40000);
        QTest::newRow("one long line")
            << frontMatter + QString(QLatin1Char('x')).repeated(400000) + QStringLiteral("\nEnd.\n");
        QTest::newRow("a short line, then a long one")
            << frontMatter + QStringLiteral("Short.\n   ") + QString(QLatin1Char('y')).repeated(400000);
        // The mark is stored as three bytes before the opening dashes. If it were left in the
        // text, the front matter would no longer start at the very beginning.
        QTest::newRow("byte order mark")
            << QString(QChar(QChar::ByteOrderMark)) + frontMatter + QStringLiteral("Marked.\n");
    }
    void listsFilesAsFromTheWholeText() {
        QFETCH(QString, content);
        MeetingVault vault;
        vault.addFile(QStringLiteral("notes.md"), content.toUtf8());
        // Decoding drops a leading byte order mark.
        if (content.startsWith(QChar(QChar::ByteOrderMark)))
            content.remove(0, 1);
        MeetingSearchService service;
        const QList<MeetingResult> results = scanned(service, vault.meetingsURL());
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].preview, MeetingSearchService::preview(content));
        // The helper tells a missing value from an empty one, but a result holds a plain string,
        // so a missing value is compared as empty.
        QCOMPARE(
            results[0].title,
            MeetingSearchService::frontMatterValue(QStringLiteral("title"), content).value_or(QString()));
        QCOMPARE(
            results[0].duration,
            MeetingSearchService::frontMatterValue(QStringLiteral("duration"), content).value_or(QString()));
    }

    // A match in the first line of a file of tens of megabytes: found, with its snippet, and the
    // listing's preview, without the rest of the file in the way.
    void findsAMatchAtTheStartOfAVeryLargeFile() {
        MeetingVault vault;
        // Does not contain the searched word, so the search must return the large file alone.
        vault.add(at(4, 9), QStringLiteral("Small"), QStringLiteral("Nothing about money."));
        QByteArray large = "---\ntitle: Offsite\n---\n\nThe Budget for the offsite is agreed.\n";
        const QByteArray line = "[00:00] You: and then we talked about the weather and the trains again.\n";
        large.reserve(30 * 1024 * 1024);
        // Stops at the first line that reaches 30 MB, well under the limit for a meeting file, so
        // the file is read and not skipped.
        while (large.size() < 30 * 1024 * 1024)
            large.append(line);
        vault.addFile(QStringLiteral("2025-03-05_090000_offsite.md"), large);
        MeetingSearchService service;
        scanned(service, vault.meetingsURL());

        const QList<MeetingResult> results = searched(service, QStringLiteral("budget"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].title, QStringLiteral("Offsite"));
        // There is no leading ellipsis because the match is close enough to the start for the
        // snippet to begin with the file's first character. The end is cut, and so marked.
        QCOMPARE(
            results[0].preview,
            QStringLiteral("--- title: Offsite ---  The Budget for the offsite is agreed. [00:00] You: and "
                           "then we talked about the weather and the trains again. [00:00] You: a..."));
        const QList<MeetingResult> listed = searched(service, QString());
        QCOMPARE(listed.size(), 2);
        // Unlike the snippet, the preview leaves out the front matter and begins with the first
        // line of text.
        QCOMPARE(
            listed[0].preview,
            QStringLiteral("The Budget for the offsite is agreed. [00:00] You: and then we talked about the "
                           "weather and the trains again. [00:00] You: and then we talked about th..."));
    }

    void keepsOrEmptiesTheCacheWhenTheFolderCannotBeRead() {
        MeetingVault vault;
        vault.add(at(4, 9));
        QDateTime now = at(10, 12);
        MeetingSearchService service;
        // The clock reads the variable each time it is asked, so changing now below moves the
        // service's time. The variable is declared before the service and so outlives it.
        service.setClock([&] { return now; });
        QCOMPARE(scanned(service, vault.meetingsURL()).size(), 1);
        QCOMPARE(service.lastScanDate(), std::optional<QDateTime>(at(10, 12)));

        // The same folder gone: what was read stays, and so does the time of that scan.
        const QString moved = vault.vaultPath() + QStringLiteral("/Moved");
        QVERIFY(QDir().rename(vault.meetingsPath(), moved));
        // Moves the clock an hour on. If the failed scan recorded its time, the date would read
        // 13:00 instead of 12:00.
        now = at(10, 13);
        QCOMPARE(scanned(service, vault.meetingsURL()).size(), 1);
        QCOMPARE(service.lastScanDate(), std::optional<QDateTime>(at(10, 12)));

        // Another folder that does not exist: nothing of the first one is shown as its meetings.
        QCOMPARE(scanned(service, QUrl::fromLocalFile(vault.vaultPath() + QStringLiteral("/Nowhere"))).size(),
                 0);
        QCOMPARE(service.lastScanDate(), std::optional<QDateTime>(at(10, 12)));

        // A readable empty folder is a completed scan.
        QCOMPARE(scanned(service, QUrl::fromLocalFile(vault.vaultPath())).size(), 0);
        QCOMPARE(service.lastScanDate(), std::optional<QDateTime>(at(10, 13)));
    }

    // With no scan yet, a search still answers, and with an empty list. An answer without a value
    // would end the run in the helper.
    void searchesNothingBeforeTheFirstScan() {
        MeetingSearchService service;
        QCOMPARE(searched(service, QString()).size(), 0);
        QCOMPARE(searched(service, QStringLiteral("a")).size(), 0);
    }

    void onlyTheNewestSearchOfALaneAnswers() {
        MeetingVault vault;
        vault.add(at(4, 9), QStringLiteral("alpha"), QStringLiteral("alpha"));
        vault.add(at(5, 9), QStringLiteral("beta"), QStringLiteral("beta"));
        MeetingSearchService service;
        scanned(service, vault.meetingsURL());

        // Taken before the searches, so all three are waiting before the first can run. Otherwise
        // an early one might finish before it is overtaken.
        Hold hold(service);
        // Sized in advance because the waiting coroutines hold references to the elements, and
        // growing the vector could move them.
        std::vector<std::optional<QList<MeetingResult>>> answers(3);
        int answered = 0;
        const QStringList queries{QStringLiteral("a"), QStringLiteral("al"), QStringLiteral("bet")};
        for (int i = 0; i < 3; ++i)
            searchInto(service, nullptr, queries[i], answers[size_t(i)], answered);
        hold.release();
        // Overtaken searches finish as well, without a value, so the count reaches three and no
        // caller is left waiting.
        QTRY_COMPARE(answered, 3);
        QVERIFY(!answers[0]);
        QVERIFY(!answers[1]);
        QVERIFY(answers[2]);
        QCOMPARE(names(*answers[2]), QStringList{QStringLiteral("2025-03-05_090000_meeting.md")});

        // The views share the service, each searching in a lane of its own: a search overtakes the
        // older ones of its lane and no other's.
        const MeetingSearchService::SearchLane history;
        const MeetingSearchService::SearchLane sheet;
        Hold laneHold(service);
        answers.assign(3, std::nullopt);
        answered = 0;
        // The third search overtakes this one in the same lane. The search between them is older
        // than the third too, but keeps its answer because it is in the other lane.
        searchInto(service, &history, QStringLiteral("alpha"), answers[0], answered);
        searchInto(service, &sheet, QStringLiteral("bet"), answers[1], answered);
        searchInto(service, &history, QString(), answers[2], answered);
        laneHold.release();
        QTRY_COMPARE(answered, 3);
        QVERIFY(!answers[0]);
        QVERIFY(answers[1]);
        QCOMPARE(names(*answers[1]), QStringList{QStringLiteral("2025-03-05_090000_meeting.md")});
        QVERIFY(answers[2]);
        QCOMPARE(answers[2]->size(), 2);

        // A listing worked out before a meeting's removal comes back without it: the other view has
        // already dropped that row on the removal's signal.
        const QUrl removed = answers[2]->first().url;
        Hold removalHold(service);
        answers.assign(1, std::nullopt);
        answered = 0;
        searchInto(service, &history, QString(), answers[0], answered);
        // Called while the listing is still queued behind the hold. A removal is not a search, so
        // it does not overtake the listing: that still answers, with one meeting instead of two.
        service.removeMeeting(removed);
        removalHold.release();
        QTRY_COMPARE(answered, 1);
        QVERIFY(answers[0]);
        QCOMPARE(answers[0]->size(), 1);
        QVERIFY(answers[0]->first().url != removed);
    }

    void aServiceGoneMidScanIsNotWaitedFor() {
        MeetingVault vault;
        vault.add(at(4, 9));
        auto service = std::make_unique<MeetingSearchService>();
        // Declared after the service, so if the test returns early the hold is released before the
        // service is destroyed.
        auto hold = std::make_unique<Hold>(*service);
        bool scanEnded = false;
        // The lambda captures nothing and takes all it needs as parameters, which are kept in the
        // coroutine. The lambda object itself is gone at the end of this statement, while the
        // coroutine is still waiting, so captures would dangle. Once resumed it touches only the
        // flag, not the service, which has been destroyed by then.
        [](MeetingSearchService& service, QUrl folder, bool& ended) -> QCoro::Task<> {
            co_await service.buildIndex(folder);
            ended = true;
        }(*service, vault.meetingsURL(), scanEnded);
        // Starts out holding an empty list, so finding no value at the end proves that the search
        // really wrote its answer.
        std::optional<QList<MeetingResult>> answer{QList<MeetingResult>{}};
        bool searchEnded = false;
        [](MeetingSearchService& service, std::optional<QList<MeetingResult>>& answer,
           bool& ended) -> QCoro::Task<> {
            answer = co_await service.search(QString());
            ended = true;
        }(*service, answer, searchEnded);

        // Still held: were the destructor to wait for the worker, this would never return.
        service.reset();
        // Works without the service, because the hold keeps only the semaphore it shares with the
        // blocked job.
        hold->release();
        // Both coroutines must resume even though the service is gone. The search then ends like
        // an overtaken one, without a value.
        QTRY_VERIFY(scanEnded && searchEnded);
        QVERIFY(!answer);
    }
};

// The class is declared in a source file, so the moc output included below is what supplies the
// code Q_OBJECT needs. Without it the test would not link.
NUVRA_TEST(MeetingSearchServiceTest)
#include "MeetingSearchServiceTest.moc"
