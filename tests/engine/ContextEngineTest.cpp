/*
 * Checks a ContextEngine from the outside: most tests fill a temporary vault with notes, give the
 * engine a transcript and compare the Markdown it returns, or just the headings in it.
 * Modification times are set by hand, because recency breaks ties between equal scores, and a test
 * that depends on the age of the index also supplies the clock. The static steps (excerpt, tokens,
 * keywordScore, cosineSimilarity) get tables of their own, so the ranking tests can build on known
 * scores. The last engine tests bring in a word vector loader, to check its effect on the ranking,
 * the thread it runs on and what happens when the engine is destroyed during a load.
 */
#include "Await.h"
#include "TestRunner.h"

#include "engine/ContextEngine.h"
#include "engine/WordEmbedding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

#include <sys/stat.h>

using namespace nuvra;

namespace {

// A fixed moment in UTC, so that the ages of the notes depend neither on the time zone nor on when
// the test runs. Clocks handed to an engine start here too.
const QDateTime baseTime = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// A vault in a temporary folder whose notes carry the modification times the test gives them.
class Vault {
public:
    Vault() { QVERIFY(m_directory.isValid()); }

    QString path() const { return m_directory.path(); }

    // A failed check in here marks the running test as failed but leaves only this helper. Writing
    // the same name twice replaces the first content.
    void write(const QString& relativePath, const QByteArray& content, int minutesAfterBase = 0) {
        const QString filePath = m_directory.filePath(relativePath);
        // Lets a test name a nested path such as "sub/deeper/note.md" directly; mkpath also
        // succeeds when the folder is already there.
        QVERIFY(QDir().mkpath(QFileInfo(filePath).absolutePath()));
        QFile file(filePath);
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
        QCOMPARE(file.write(content), content.size());
        // Written out first, or closing the file would stamp it with the current time again.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(baseTime.addSecs(60 * minutesAfterBase), QFileDevice::FileModificationTime));
    }

private:
    // Deletes the folder and its notes when the Vault goes out of scope, so the Vault must live
    // for as long as the test still asks its engine for notes.
    QTemporaryDir m_directory;
};

// The titles of the rendered note blocks, in order.
QStringList titlesOf(const QString& context) {
    QStringList titles;
    // MultilineOption lets ^ and $ match at every line rather than only at the ends of the text. A
    // note whose own excerpt has a line starting with "### " would be counted as a title as well.
    static const QRegularExpression heading(QStringLiteral("^### (.*)$"),
                                            QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : heading.globalMatch(context))
        titles.append(match.captured(1));
    return titles;
}

// Goes through the complete request: tokens from the transcript, index, scores, rendering. The
// result is one string, empty when no note qualifies.
QString contextOf(ContextEngine& engine, const QString& transcript, int maxNotes = 5) {
    return test::awaitTask(engine.relevantContext(transcript, maxNotes));
}

// The null loader means no word vectors, so notes are ranked by keyword score and recency alone.
// Tests to which the age of the index does not matter leave the clock empty.
std::unique_ptr<ContextEngine> keywordEngine(const QString& vaultPath, ContextEngine::Clock clock = {}) {
    return std::make_unique<ContextEngine>(vaultPath, nullptr, std::move(clock));
}

} // namespace

// Qt Test runs each private slot as a test, and one with a "_data" twin once per row of that
// table. The class has no fields: every test builds its own folder and engine, so the order of the
// tests does not matter.
class ContextEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingToOffer_data() {
        QTest::addColumn<QString>("layout");
        QTest::newRow("no vault") << "none";
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("no Markdown notes") << "text files only";
        QTest::newRow("only stop words and short words") << "notes";
    }
    void nothingToOffer() {
        QFETCH(QString, layout);
        Vault vault;
        // Written for every row. It shares "budget" with the transcript, so it would turn up if
        // files other than Markdown were indexed.
        vault.write(QStringLiteral("budget.txt"), "the budget");
        if (layout == QLatin1String("notes"))
            vault.write(QStringLiteral("about what.md"), "we should think about it");
        const QString vaultPath = layout == QLatin1String("none") ? QString()
                                  : layout == QLatin1String("missing")
                                      ? vault.path() + QStringLiteral("/gone")
                                      : vault.path();
        auto engine = keywordEngine(vaultPath);
        // The "notes" row uses words that do occur in the note ("what", "think", "about"). The
        // empty answer therefore comes from dropping them as stop words, not from a lack of
        // matches.
        const QString transcript = layout == QLatin1String("notes")
                                       ? QStringLiteral("You: So what do we think about it? Um, ok, we go.")
                                       : QStringLiteral("You: the budget is tight");
        QCOMPARE(contextOf(*engine, transcript), QString());
    }

    // A folder that cannot be read leaves no index date behind, so the next request looks again.
    void missingFolderIsTriedAgain() {
        QTemporaryDir parent;
        const QString vaultPath = parent.filePath(QStringLiteral("vault"));
        // The clock stands still, so the second request cannot owe its fresh index to the 300
        // seconds having passed.
        auto engine = keywordEngine(vaultPath, [] { return Date::fromDateTime(baseTime); });
        QCOMPARE(contextOf(*engine, QStringLiteral("budget")), QString());

        QVERIFY(QDir().mkpath(vaultPath));
        QFile note(vaultPath + QStringLiteral("/Budget.md"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("Numbers for Q3");
        note.close();
        // The title is the file name in lower case without its extension, while the excerpt keeps
        // its own case.
        QCOMPARE(contextOf(*engine, QStringLiteral("budget")), QStringLiteral("### budget\nNumbers for Q3"));
    }

    void indexesTheNewest200Notes() {
        Vault vault;
        // Written oldest last, so that neither the order of writing nor of names gives the answer.
        for (int index = 249; index >= 0; --index)
            vault.write(QStringLiteral("roadmap %1.md").arg(index, 3, 10, QLatin1Char('0')), "q", index);
        auto engine = keywordEngine(vault.path());

        // Every note scores the same 3 for "roadmap" in its title, so recency alone sets the
        // order. Asking for 1000 keeps maxNotes out of the way and leaves the 200 notes of the
        // index as the limit.
        const QStringList titles = titlesOf(contextOf(*engine, QStringLiteral("roadmap"), 1000));
        QCOMPARE(titles.size(), 200);
        // Note 249 is the newest, 249 minutes after the base. Rank 0 is therefore "roadmap 249"
        // and rank 199 is "roadmap 050"; notes 049 down to 000 are left out.
        for (int rank = 0; rank < 200; ++rank)
            QCOMPARE(titles.at(rank), QStringLiteral("roadmap %1").arg(249 - rank, 3, 10, QLatin1Char('0')));
    }

    void indexesOnlyVisibleMarkdown() {
        Vault vault;
        vault.write(QStringLiteral("visible budget.md"), "body", 2);
        vault.write(QStringLiteral("sub/deeper/budget deep.md"), "body", 1);
        // Two cases in one: an extension in capitals still counts as Markdown, and the note
        // matches by its text alone.
        vault.write(QStringLiteral("Project Plan.MD"), "The budget for the plan.", 5);
        // From here on each name contains "budget", so any file wrongly indexed would score 3 and
        // show up among the titles.
        vault.write(QStringLiteral(".budget hidden.md"), "body");
        vault.write(QStringLiteral(".hidden/budget inside hidden.md"), "body");
        vault.write(QStringLiteral(".trash/budget trashed.md"), "body");
        vault.write(QStringLiteral(".obsidian/budget settings.md"), "body");
        vault.write(QStringLiteral("archive/.trash/budget nested trash.md"), "body");
        vault.write(QStringLiteral("budget text.txt"), "body");
        vault.write(QStringLiteral("budget markdown.markdown"), "body");
        auto engine = keywordEngine(vault.path());

        const QString context = contextOf(*engine, QStringLiteral("budget"), 50);
        // The first two have the word in the title (3 each) and are ordered by time. "project
        // plan" is the newest of the three but has it only in the excerpt (1), so it comes last.
        QCOMPARE(titlesOf(context),
                 (QStringList{QStringLiteral("visible budget"), QStringLiteral("budget deep"),
                              QStringLiteral("project plan")}));
        QVERIFY(context.endsWith(QStringLiteral("### project plan\nThe budget for the plan.")));
    }

    // A pipe named like a note, or a link to one, would block the read, and with it every later
    // request of the meeting.
    void skipsPipesAndSockets() {
        Vault vault;
        vault.write(QStringLiteral("budget.md"), "Numbers");
        const QByteArray pipePath = QFile::encodeName(vault.path() + QStringLiteral("/budget pipe.md"));
        // Opening a pipe for reading waits until someone opens it for writing, and nobody does
        // here. An engine that tried would hang this test rather than return a wrong answer.
        QCOMPARE(::mkfifo(pipePath.constData(), 0600), 0);
        // The link's target comes first, its own path second. A check of the directory entry alone
        // would see a link, not the pipe behind it.
        QVERIFY(QFile::link(QFile::decodeName(pipePath), vault.path() + QStringLiteral("/budget link.md")));
        auto engine = keywordEngine(vault.path());
        QCOMPARE(contextOf(*engine, QStringLiteral("budget")), QStringLiteral("### budget\nNumbers"));
    }

    // A file of hundreds of megabytes (sparse here, so the test costs no disk) is left out unread, and
    // does not cost a note of ordinary size its place among the newest.
    void skipsFilesLargerThanAMeetingFileMayBe() {
        Vault vault;
        vault.write(QStringLiteral("budget.md"), "Numbers", 1);
        vault.write(QStringLiteral("budget dump.md"), "Numbers too", 2);
        QFile huge(vault.path() + QStringLiteral("/budget dump.md"));
        QVERIFY(huge.open(QIODevice::ReadWrite));
        QVERIFY(huge.resize(512LL * 1024 * 1024));
        // Set after resizing, which changes the modification time. Three minutes after the base
        // makes this file newer than "budget.md" at one minute.
        QVERIFY(huge.setFileTime(baseTime.addSecs(180), QFileDevice::FileModificationTime));
        huge.close();
        QCOMPARE(ContextEngine::excerpt(huge.fileName()), QString());

        auto engine = keywordEngine(vault.path());
        // With room for a single note, the big file would win on recency if it were indexed: both
        // titles score 3 and it is newer.
        QCOMPARE(contextOf(*engine, QStringLiteral("budget"), 1), QStringLiteral("### budget\nNumbers"));
    }

    // Only folders inside the vault are left out by name: the vault itself may live in any folder.
    void vaultInsideAHiddenOrTrashFolder() {
        QTemporaryDir parent;
        const QString vaultPath = parent.filePath(QStringLiteral(".trash/.obsidian/vault"));
        QVERIFY(QDir().mkpath(vaultPath));
        QFile note(vaultPath + QStringLiteral("/Budget.md"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("Numbers");
        note.close();
        auto engine = keywordEngine(vaultPath);
        QCOMPARE(contextOf(*engine, QStringLiteral("budget")), QStringLiteral("### budget\nNumbers"));
    }

    void excerpt_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("excerpt");
        const QByteArray body500 = QByteArray(500, 'x');
        QTest::newRow("trimmed") << QByteArray("\n\n  Agenda for Monday  \n\n")
                                 << QStringLiteral("Agenda for Monday");
        QTest::newRow("front matter dropped")
            << QByteArray("---\ntags: [work]\ndate: 2026-03-02\n---\n\n# Weekly sync\nNotes here.\n")
            << QStringLiteral("# Weekly sync\nNotes here.");
        // Only the dashes close the front matter. What follows them on the same line belongs to
        // the body and is then trimmed, so " after" becomes "after".
        QTest::newRow("rest of the closing line kept")
            << QByteArray("---\ntags: x\n--- after\nbody") << QStringLiteral("after\nbody");
        // Without a closing line there is no telling where the front matter ends, so nothing is
        // dropped but the outer white space.
        QTest::newRow("unclosed front matter kept whole")
            << QByteArray("---\ntags: x\nno end\n") << QStringLiteral("---\ntags: x\nno end");
        QTest::newRow("empty front matter") << QByteArray("---\n---\nbody") << QStringLiteral("body");
        QTest::newRow("Windows line ends")
            << QByteArray("---\r\ntags: x\r\n---\r\nbody\r\n") << QStringLiteral("body");
        QTest::newRow("500 characters kept whole") << body500 << QString::fromLatin1(body500);
        // The dots come on top of the limit: the result is 500 characters plus three.
        QTest::newRow("501 characters cut")
            << body500 + "y" << QString::fromLatin1(body500) + QStringLiteral("...");
        // The raw text has 506 characters. Trimming comes before measuring, so it fits exactly and
        // gets no dots.
        QTest::newRow("cut after trimming")
            << QByteArray("   ") + body500 + "   " << QString::fromLatin1(body500);
        // "e" with a combining accent is one character to the reader, two code units to the computer.
        const QString accented = QStringLiteral("e\u0301").repeated(500);
        QTest::newRow("500 accented characters kept whole") << accented.toUtf8() << accented;
        QTest::newRow("501 accented characters cut")
            << (accented + QStringLiteral("e\u0301")).toUtf8() << accented + QStringLiteral("...");
        // Each of these takes two UTF-16 code units, 1002 in all. A cut by QString length would
        // keep only 250 of them instead of 500.
        const QString emoji = QStringLiteral("\U0001F600").repeated(501);
        QTest::newRow("characters outside the BMP")
            << emoji.toUtf8() << QStringLiteral("\U0001F600").repeated(500) + QStringLiteral("...");
        // The byte E9 is "é" in Latin-1, but in UTF-8 it opens a longer sequence that the
        // following space breaks. Such a file gives an empty excerpt, not one with replacement
        // characters.
        QTest::newRow("not UTF-8") << QByteArray("Caf\xe9 au lait") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void excerpt() {
        QFETCH(QByteArray, content);
        Vault vault;
        vault.write(QStringLiteral("note.md"), content);
        QTEST(ContextEngine::excerpt(vault.path() + QStringLiteral("/note.md")), "excerpt");
    }

    void unreadableNotesMatchByTitle() {
        Vault vault;
        vault.write(QStringLiteral("budget latin1.md"), "Caf\xe9 budget", 2);
        // A folder whose name ends in ".md" is listed as a note too, with nothing to read in it.
        QVERIFY(QDir().mkpath(vault.path() + QStringLiteral("/budget folder.md")));
        QCOMPARE(ContextEngine::excerpt(vault.path() + QStringLiteral("/missing.md")), QString());
        QCOMPARE(ContextEngine::excerpt(vault.path() + QStringLiteral("/budget folder.md")), QString());

        auto engine = keywordEngine(vault.path());
        const QString context = contextOf(*engine, QStringLiteral("budget"));
        QCOMPARE(titlesOf(context).size(), 2);
        // Both score 3, and the folder keeps the time of its creation while the note has a fixed
        // one. Which is newer depends on the day of the run, so either order is accepted. An empty
        // excerpt leaves its line blank before the gap between the blocks.
        QVERIFY2(context.startsWith(QStringLiteral("### budget folder\n\n\n### budget latin1\n")) ||
                     context.startsWith(QStringLiteral("### budget latin1\n\n\n### budget folder\n")),
                 qPrintable(context));
    }

    // A token is worth 3 when the title contains it and 1 when the excerpt does; the two add up.
    void keywordScore_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<int>("score");
        QTest::newRow("title hit") << "budget review"
                                   << "nothing" << QStringList{"budget"} << 3;
        QTest::newRow("excerpt hit") << "review"
                                     << "the budget" << QStringList{"budget"} << 1;
        QTest::newRow("both") << "budget"
                              << "the budget" << QStringList{"budget"} << 4;
        // Tokens are searched for as plain substrings: "plan" is found in "planning" (3) and in
        // "replanned" (1).
        QTest::newRow("part of a word") << "planning"
                                        << "replanned" << QStringList{"plan"} << 4;
        // "atlas" gives 3, "launch" 3 + 1 and "budget" 1, which makes 8.
        QTest::newRow("several tokens") << "atlas launch"
                                        << "launch budget" << QStringList{"atlas", "launch", "budget"} << 8;
        QTest::newRow("repeats count once") << "budget budget"
                                            << "budget budget" << QStringList{"budget"} << 4;
        QTest::newRow("no hit") << "atlas"
                                << "launch" << QStringList{"budget"} << 0;
    }
    void keywordScore() {
        QFETCH(QString, title);
        QFETCH(QString, excerpt);
        QFETCH(QStringList, tokens);
        QTEST(ContextEngine::keywordScore(title, excerpt, tokens), "score");
    }

    void ranksByScoreThenRecency() {
        Vault vault;
        vault.write(QStringLiteral("Alpha Beta.md"), "", 1);            // 6
        vault.write(QStringLiteral("alpha.md"), "Gamma", 2);            // 4
        vault.write(QStringLiteral("gamma.md"), "ALPHA", 3);            // 4, newer
        vault.write(QStringLiteral("notes.md"), "alpha beta gamma", 4); // 3
        vault.write(QStringLiteral("beta.md"), "", 5);                  // 3, newer
        vault.write(QStringLiteral("misc.md"), "beta", 6);              // 1
        vault.write(QStringLiteral("other.md"), "gamma", 7);            // 1, newer
        vault.write(QStringLiteral("unrelated.md"), "nothing", 8);      // 0
        auto engine = keywordEngine(vault.path());
        const QString transcript = QStringLiteral("You: alpha and beta, then gamma.");

        // At equal scores the newer note goes first: "gamma" (minute 3) before "alpha" (minute 2),
        // then "beta" before "notes". The limit of 5 cuts off the two notes with 1 point.
        QCOMPARE(titlesOf(contextOf(*engine, transcript, 5)),
                 (QStringList{"alpha beta", "gamma", "alpha", "beta", "notes"}));
        // There is room for all eight notes, yet "unrelated" stays out: a score of 0 is never
        // filled in.
        QCOMPARE(titlesOf(contextOf(*engine, transcript, 20)),
                 (QStringList{"alpha beta", "gamma", "alpha", "beta", "notes", "other", "misc"}));
        QCOMPARE(contextOf(*engine, transcript, 0), QString());
        QCOMPARE(contextOf(*engine, transcript, -3), QString());
        // "alpha beta" is an empty file, so its heading is followed by an empty line and then by
        // the blank line that separates blocks.
        QCOMPARE(contextOf(*engine, transcript, 2), QStringLiteral("### alpha beta\n\n\n### gamma\nALPHA"));
    }

    // Tokens come out latest first, so the expected lists run against the order of the text.
    void tokens_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("stop words and short words")
            << "You: So, what do we think about it? Um, ok." << QStringList{};
        QTest::newRow("lower-cased, each once") << "Budget BUDGET budget" << QStringList{"budget"};
        // "Q3" is dropped for its two characters, and the underscore separates words just as the
        // hyphen and the slash do.
        QTest::newRow("split at punctuation")
            << "Q3-budget/atlas_launch" << QStringList{"launch", "atlas", "budget"};
        QTest::newRow("letters of any script")
            << "Grüße naïve 東京都" << QStringList{"東京都", "naïve", "grüße"};
        // Numbers follow the same length rule as words: "42" is too short, "2026" stays. "the" has
        // three letters and goes as a stop word.
        QTest::newRow("digits") << "in 2026 the 42 plan" << QStringList{"plan", "2026"};
    }
    void tokens() {
        QFETCH(QString, text);
        QStringList tokens = ContextEngine::tokens(text);
        QTEST(tokens, "tokens");
    }

    void keepsTheLatest30Tokens() {
        QStringList words;
        for (int index = 0; index < 40; ++index)
            words.append(QStringLiteral("word%1").arg(index));
        // Read from the end, the tokens are word3, then word39 down to word11: 1 + 29 = 30. The
        // repeated word3 counts at its last mention, which is why it survives while word2 and
        // word10 do not.
        QStringList tokens = ContextEngine::tokens(words.join(u' ') + QStringLiteral(" word3"));
        QCOMPARE(tokens.size(), 30);
        QVERIFY(tokens.contains(QStringLiteral("word3")));
        QVERIFY(tokens.contains(QStringLiteral("word39")));
        QVERIFY(!tokens.contains(QStringLiteral("word2")));
        QVERIFY(tokens.contains(QStringLiteral("word11")));
        QVERIFY(!tokens.contains(QStringLiteral("word10")));
    }

    // The index is rebuilt only by a request more than 300 seconds after the last build; a request in
    // between does not move that moment.
    void rebuildsAfter300Seconds_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("299 s") << 299.0 << false;
        // The limit itself does not trigger a rebuild; the age must exceed it.
        QTest::newRow("300 s") << 300.0 << false;
        // Guards against comparing whole seconds, where 300.5 would be cut to 300 and the index
        // kept.
        QTest::newRow("300.5 s") << 300.5 << true;
        QTest::newRow("301 s") << 301.0 << true;
    }
    void rebuildsAfter300Seconds() {
        QFETCH(double, seconds);
        QFETCH(bool, rebuilt);
        Vault vault;
        vault.write(QStringLiteral("atlas.md"), "launch");
        const Date start = Date::fromDateTime(baseTime);
        Date now = start;
        // The clock reads the local variable by reference, so assigning to it moves the engine's
        // time. The variable is declared before the engine and so outlives it.
        auto engine = keywordEngine(vault.path(), [&now] { return now; });

        QCOMPARE(titlesOf(contextOf(*engine, QStringLiteral("atlas zebra"))), QStringList{"atlas"});
        vault.write(QStringLiteral("zebra.md"), "stripes", 10);
        // If this request restarted the count, the one at 301 s would find an index only 101 s old
        // and the "rebuilt" rows would fail.
        now = start.addingSeconds(200);
        QCOMPARE(titlesOf(contextOf(*engine, QStringLiteral("atlas zebra"))), QStringList{"atlas"});
        now = start.addingSeconds(seconds);
        QCOMPARE(titlesOf(contextOf(*engine, QStringLiteral("atlas zebra"))),
                 (rebuilt ? QStringList{"zebra", "atlas"} : QStringList{"atlas"}));
    }

    // With word vectors a note gains up to 10 by meaning; a note that shares no keyword can then be offered.
    void wordVectorsAddMeaning() {
        QTemporaryDir folder;
        QFile vectors(folder.filePath(QStringLiteral("vectors.txt")));
        QVERIFY(vectors.open(QIODevice::WriteOnly));
        // A word and its vector on each line. "budget" and "finance" point one way, "holiday" and
        // "plans" at a right angle to it.
        vectors.write("budget 1 0\nfinance 1 0\nholiday 0 1\nplans 0 1\n");
        vectors.close();
        const QString vectorsPath = vectors.fileName();

        Vault vault;
        vault.write(QStringLiteral("ledger.md"), "Finance review", 1);
        vault.write(QStringLiteral("trip.md"), "Holiday plans", 2);
        vault.write(QStringLiteral("budget.md"), "Holiday plans", 3);
        const QString transcript = QStringLiteral("You: the budget discussion");

        // The control: without vectors only the note that shares the word itself is offered.
        auto keywordsOnly = keywordEngine(vault.path());
        QCOMPARE(titlesOf(contextOf(*keywordsOnly, transcript)), QStringList{"budget"});

        int loads = 0;
        QThread* loadingThread = nullptr;
        ContextEngine withVectors(vault.path(),
                                  [&] {
                                      ++loads;
                                      loadingThread = QThread::currentThread();
                                      return *WordEmbedding::load(vectorsPath);
                                  },
                                  {});
        // "ledger" scores 0 + 10 for the same direction; "budget" 3 + 4 (its mean vector is (1/3, 2/3):
        // cos 0.447); "trip" is orthogonal and stays at 0.
        QCOMPARE(titlesOf(contextOf(withVectors, transcript)), (QStringList{"ledger", "budget"}));
        QCOMPARE(titlesOf(contextOf(withVectors, transcript)), (QStringList{"ledger", "budget"}));
        // Two requests, one load: the vectors are kept for the engine's later requests.
        QCOMPARE(loads, 1);
        // Reading files, large ones like this included, never holds up the main thread.
        QVERIFY(loadingThread && loadingThread != QThread::currentThread());
    }

    // A recording's stop drops the engine on the main thread; a first request still loading the word
    // vectors must not hold that up, and its task still gets the answer.
    void goingAwayDoesNotWaitForARunningRequest() {
        Vault vault;
        vault.write(QStringLiteral("budget.md"), "Numbers");
        // The first semaphore tells the test that the loader has been entered; the second keeps it
        // there until the test lets it go.
        QSemaphore loading;
        QSemaphore mayFinish;
        // Moved into the loader below, which then holds the only strong reference. The weak
        // pointer, taken before the move, expires once the loader itself has been destroyed.
        auto loaderAlive = std::make_shared<int>(0);
        const std::weak_ptr<int> loader = loaderAlive;
        auto engine = std::make_unique<ContextEngine>(
            vault.path(),
            [&loading, &mayFinish, alive = std::move(loaderAlive)]() -> std::shared_ptr<const WordEmbedding> {
                loading.release();
                mayFinish.acquire();
                // No vectors is a valid answer: the request goes on with keywords alone and still
                // finds "budget".
                return nullptr;
            },
            ContextEngine::Clock());
        QCoro::Task<QString> request = engine->relevantContext(QStringLiteral("budget"), 5);
        // The engine may go only once the request is really inside the loader; otherwise the test
        // would not exercise a running request.
        QVERIFY(loading.tryAcquire(1, 10000));

        // Should the engine wait after all, the request is let go so the test fails rather than hangs.
        std::atomic<bool> engineWaited = false;
        QSemaphore engineGone;
        // Must be joined on every path, since destroying a running std::thread ends the program.
        // That is why no check that could return early stands between here and the join.
        std::thread rescue([&] {
            if (!engineGone.tryAcquire(1, 10000)) {
                engineWaited = true;
                mayFinish.release();
            }
        });
        engine.reset();
        engineGone.release();
        rescue.join();
        QVERIFY(!engineWaited);

        mayFinish.release();
        // The task outlives the engine it came from, so what it needs to finish cannot belong to
        // the engine alone.
        QCOMPARE(test::awaitTask(std::move(request)), QStringLiteral("### budget\nNumbers"));
        // Polled, because the last reference to the loader may be dropped a moment after the
        // answer arrives. If it never is, the request's state has leaked.
        QTRY_VERIFY_WITH_TIMEOUT(loader.expired(), 10000);
    }

    void cosineSimilarity_data() {
        QTest::addColumn<QList<double>>("first");
        QTest::addColumn<QList<double>>("second");
        QTest::addColumn<double>("similarity");
        QTest::newRow("same direction") << QList<double>{1, 2} << QList<double>{2, 4} << 1.0;
        QTest::newRow("orthogonal") << QList<double>{1, 0} << QList<double>{0, 1} << 0.0;
        // The plain cosine is -1. Negative values are raised to 0, so an opposite meaning takes no
        // points from a note's keyword score.
        QTest::newRow("opposite gives 0") << QList<double>{1, 0} << QList<double>{-1, 0} << 0.0;
        // (1, 0) and (3, 4): the dot product is 3 and the lengths are 1 and 5, so 3 / 5 = 0.6.
        QTest::newRow("partial") << QList<double>{1, 0} << QList<double>{3, 4} << 0.6;
        QTest::newRow("empty") << QList<double>{} << QList<double>{} << 0.0;
        // Comparing just the shared part would give 1 here; vectors of unequal length count as
        // unrelated instead.
        QTest::newRow("different lengths") << QList<double>{1, 0} << QList<double>{1, 0, 0} << 0.0;
        // A length of 0 would mean dividing by zero, so the result is set to 0.
        QTest::newRow("zero vector") << QList<double>{0, 0} << QList<double>{1, 0} << 0.0;
        QTest::newRow("infinite") << QList<double>{qInf(), 0} << QList<double>{1, 0} << 0.0;
        QTest::newRow("not a number") << QList<double>{qQNaN(), 1} << QList<double>{1, 0} << 0.0;
    }
    void cosineSimilarity() {
        QFETCH(QList<double>, first);
        QFETCH(QList<double>, second);
        QFETCH(double, similarity);
        const double result = ContextEngine::cosineSimilarity(first, second);
        // Allows for rounding in the square roots. A NaN result fails as well, because it is not
        // smaller than anything.
        QVERIFY2(qAbs(result - similarity) < 1e-12, qPrintable(QString::number(result)));
    }
};

NUVRA_TEST(ContextEngineTest)
#include "ContextEngineTest.moc"
