// Times the vault context engine on a generated vault of 10,000 notes: the first request of a
// recording (which scans the vault and indexes the 200 newest notes) and a request on the built index,
// with keyword scoring and with a generated word-vector file. Run it from a release build:
//
//     cmake --preset release -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release --target
//     context_engine_bench build/release/bench/context_engine_bench [notes]
//
// Figures are medians over several runs, in milliseconds; the vault lives in a temporary folder, so the
// files are in the page cache after the first scan, as they are for a vault in daily use.

#include "ProcessMemory.h"
#include "Timing.h"
#include "Vocabulary.h"

#include "engine/ContextEngine.h"
#include "engine/WordEmbedding.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

QString randomText(QRandomGenerator& random, const QStringList& vocabulary, int words) {
    static const QStringList common = {"the", "and", "we", "should", "about", "think", "that", "is"};
    QStringList text;
    for (int index = 0; index < words; ++index)
        text.append(random.bounded(4) == 0 ? common.at(random.bounded(common.size()))
                                           : vocabulary.at(random.bounded(vocabulary.size())));
    return text.join(u' ');
}

bool generateVault(const QString& root, int notes, const QStringList& vocabulary, QRandomGenerator& random) {
    const QDateTime newest = QDateTime::currentDateTimeUtc();
    for (int index = 0; index < notes; ++index) {
        const QString folder = root + QStringLiteral("/area %1").arg(index % 50);
        if (!QDir().mkpath(folder))
            return false;
        QFile file(folder + QStringLiteral("/%1 %2.md")
                                .arg(randomText(random, vocabulary, 1 + int(random.bounded(3))))
                                .arg(index));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QString content =
            QStringLiteral("---\ntags: [meeting]\ncreated: 2026-01-01\n---\n\n# Notes\n") +
            randomText(random, vocabulary, 150 + int(random.bounded(250))) + u'\n';
        file.write(content.toUtf8());
        file.flush();
        file.setFileTime(newest.addSecs(-qint64(random.bounded(365 * 24 * 3600))),
                         QFileDevice::FileModificationTime);
    }
    // Settings folders of a note app are scanned past but never indexed.
    QDir().mkpath(root + QStringLiteral("/.obsidian/plugins"));
    return true;
}

bool generateVectors(const QString& path, const QStringList& vocabulary, int extraWords, int dimension,
                     QRandomGenerator& random) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    const QStringList extra = makeVocabulary(random, extraWords, 4, 10);
    for (const QStringList* words : {&vocabulary, &extra}) {
        for (const QString& word : *words) {
            out << word;
            for (int index = 0; index < dimension; ++index)
                out << ' ' << QString::number(random.generateDouble() * 2 - 1, 'f', 5);
            out << '\n';
        }
    }
    return out.status() == QTextStream::Ok;
}

double timeRequest(ContextEngine& engine, const QString& transcript) {
    QElapsedTimer timer;
    timer.start();
    QString context;
    QCoro::waitFor([&]() -> QCoro::Task<> { context = co_await engine.relevantContext(transcript, 5); }());
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char* what, double milliseconds) {
    std::printf("%-62s %10.2f ms\n", what, milliseconds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.engine.debug=false"));
    const int notes = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    QRandomGenerator random(20260302);
    const QStringList vocabulary = makeVocabulary(random, 3000, 4, 10);
    const QString vault = folder.filePath(QStringLiteral("vault"));
    if (!generateVault(vault, notes, vocabulary, random))
        return 1;
    const QString transcript = randomText(random, vocabulary, 3000);
    std::printf("Vault of %d notes, transcript of 3000 words\n", notes);

    const auto run = [&](const ContextEngine::EmbeddingLoader& loader, const char* firstLabel,
                         const char* laterLabel) {
        QList<double> first;
        QList<double> later;
        for (int round = 0; round < 5; ++round) {
            ContextEngine engine(vault, loader, {});
            first.append(timeRequest(engine, transcript));
            for (int request = 0; request < 20; ++request)
                later.append(timeRequest(engine, transcript));
        }
        report(firstLabel, median(first));
        report(laterLabel, median(later));
    };

    run(nullptr, "first request (scan, index 200 notes, score), keywords",
        "request on the built index, keywords");

    const QString vectorsPath = folder.filePath(QStringLiteral("vectors.txt"));
    if (!generateVectors(vectorsPath, vocabulary, 47000, 100, random))
        return 1;
    QElapsedTimer timer;
    timer.start();
    const Result<std::shared_ptr<const WordEmbedding>> embedding = WordEmbedding::load(vectorsPath);
    if (!embedding)
        return 1;
    report("loading 50,000 word vectors of 100 dimensions", double(timer.nsecsElapsed()) / 1e6);
    const std::shared_ptr<const WordEmbedding> vectors = *embedding;
    run([vectors] { return vectors; }, "first request (scan, index 200 notes, score), word vectors",
        "request on the built index, word vectors");

    std::printf("%-62s %10lld MB\n", "peak resident memory", static_cast<long long>(peakResidentMB()));
    return 0;
}
