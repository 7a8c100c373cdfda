/*
 * Checks how word vectors are read from a text file, how they are averaged over a piece of text,
 * and where the English file is looked for. The tests put small files of their own into temporary
 * folders and load them through WordEmbedding, so the expected numbers can be worked out by hand
 * from the lines written. The last test goes the whole way: it puts a file where the lookup
 * expects it and asks a context engine for a note that shares no word with the question.
 */
#include "Await.h"
#include "TemporaryHome.h"
#include "TestRunner.h"

#include "engine/ContextEngine.h"
#include "engine/WordEmbedding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;

namespace {

// QFile does not create folders, so the parent is made first. A short write counts as a failure,
// and the file is closed when the QFile goes out of scope, so its content is on disk before the
// caller loads it.
bool writeFile(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QList<double> vectorOf(const WordEmbedding& embedding, const QString& word) {
    const std::span<const float> values = embedding.vector(word);
    return QList<double>(values.begin(), values.end());
}

} // namespace

class WordEmbeddingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheTextForm() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("vectors.txt"));
        QVERIFY(writeFile(path, "5 2\n"
                                "Budget 1 0.5\n"
                                "budget 9 9\n"
                                "finance\t-1  2e-1\r\n"
                                "broken 1 x\n"
                                "short 1\n"
                                "long 1 2 3\n"
                                "\n"
                                "lonely\n"
                                "東京 0.25 0.75"));
        const Result<std::shared_ptr<const WordEmbedding>> embedding = WordEmbedding::load(path);
        QVERIFY(embedding);
        const WordEmbedding& vectors = **embedding;
        QCOMPARE(vectors.dimension(), 2);
        // Three words remain: budget, finance and 東京. "Budget" and "budget" are one word and the
        // first line wins; the lines with a non-number, one number, three numbers or none are
        // dropped, and the 5 in the first line does not count.
        QCOMPARE(vectors.wordCount(), 3);
        QCOMPARE(vectorOf(vectors, QStringLiteral("budget")), (QList<double>{1, 0.5}));
        // The float nearest to 0.2 differs from the double 0.2 by about 3e-9, so the expected
        // value takes the same detour through float.
        QCOMPARE(vectorOf(vectors, QStringLiteral("finance")), (QList<double>{-1, double(0.2f)}));
        QCOMPARE(vectorOf(vectors, QStringLiteral("東京")), (QList<double>{0.25, 0.75}));
        QVERIFY(vectors.vector(QStringLiteral("broken")).empty());
        QVERIFY(vectors.vector(QStringLiteral("long")).empty());
    }

    void unusableFilesAreErrors_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("description");
        QTest::newRow("missing") << QByteArray() << false
                                 << QStringLiteral(
                                        "The word-vector file \"vectors.txt\" could not be opened: No such "
                                        "file or directory.");
        QTest::newRow("empty") << QByteArray() << true
                               << QStringLiteral(
                                      "The word-vector file \"vectors.txt\" holds no word vectors.");
        // Here the file opens and has lines, but what follows the first word of each is not a
        // number, so it ends with the same message as an empty file.
        QTest::newRow("no numbers") << QByteArray("just some words\nand more\n") << true
                                    << QStringLiteral(
                                           "The word-vector file \"vectors.txt\" holds no word vectors.");
    }
    void unusableFilesAreErrors() {
        QFETCH(QByteArray, content);
        QFETCH(bool, create);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("vectors.txt"));
        if (create)
            QVERIFY(writeFile(path, content));
        const Result<std::shared_ptr<const WordEmbedding>> embedding = WordEmbedding::load(path);
        QVERIFY(!embedding);
        QTEST(embedding.error().description(), "description");
    }

    void meanVector() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("vectors.txt"));
        QVERIFY(writeFile(path, "budget 1 0\nplans 0 1\nok 5 5\n"));
        const std::shared_ptr<const WordEmbedding> embedding = *WordEmbedding::load(path);

        // Repeats count, words of two characters or fewer and words without a vector do not.
        QCOMPARE(ContextEngine::vector(*embedding, QStringLiteral("Budget, budget and PLANS; ok?")),
                 (QList<double>{2.0 / 3, 1.0 / 3}));
        // With no word left to average the answer is no vector at all, rather than one of zeros.
        QCOMPARE(ContextEngine::vector(*embedding, QStringLiteral("ok unknown words")), std::nullopt);
        QCOMPARE(ContextEngine::vector(*embedding, QString()), std::nullopt);
    }

    // The engine's default source is the file in the user's data folder.
    void foundInTheDataFolder() {
        test::TemporaryHome home;
        QVERIFY(home.isValid());
        QCOMPARE(WordEmbedding::locateEnglish(), QString());
        QCOMPARE(WordEmbedding::loadEnglish(), nullptr);

        // Under test, Qt puts the data folder in a test folder of the temporary home.
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/Nuvra/word-vectors-en.txt");
        // Makes sure the path lies in the temporary home before anything is written, so a run
        // cannot touch the user's own data folder.
        QVERIFY(path.startsWith(home.path()));
        // Both words get the same vector, so the question about a budget is as close as it can be
        // to the note about finance.
        QVERIFY(writeFile(path, "budget 1 0\nfinance 1 0\n"));
        QCOMPARE(WordEmbedding::locateEnglish(), path);

        QTemporaryDir vault;
        QVERIFY(writeFile(vault.filePath(QStringLiteral("ledger.md")), "Finance review"));
        ContextEngine engine(vault.path());
        QCOMPARE(test::awaitTask(engine.relevantContext(QStringLiteral("You: the budget"), 5)),
                 QStringLiteral("### ledger\nFinance review"));
    }
};

NUVRA_TEST(WordEmbeddingTest)
#include "WordEmbeddingTest.moc"
