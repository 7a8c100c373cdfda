#include "engine/ContextEngine.h"

#include "core/BackgroundJob.h"
#include "engine/EngineLog.h"
#include "engine/MeetingFileName.h"
#include "engine/WordEmbedding.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("ContextEngine");

const QSet<QString>& stopWords() {
    static const QSet<QString> words = [] {
        const char* const list[] = {
            "the",   "a",      "an",     "and",    "or",       "but",       "in",   "on",    "at",    "to",
            "for",   "of",     "with",   "by",     "from",     "is",        "are",  "was",   "were",  "be",
            "been",  "being",  "have",   "has",    "had",      "do",        "does", "did",   "will",  "would",
            "could", "should", "may",    "might",  "shall",    "can",       "this", "that",  "these", "those",
            "i",     "you",    "he",     "she",    "it",       "we",        "they", "me",    "him",   "her",
            "us",    "them",   "my",     "your",   "his",      "its",       "our",  "their", "what",  "which",
            "who",   "whom",   "when",   "where",  "why",      "how",       "not",  "no",    "so",    "if",
            "then",  "than",   "too",    "very",   "just",     "about",     "up",   "out",   "all",   "some",
            "any",   "each",   "every",  "both",   "few",      "more",      "most", "other", "into",  "over",
            "such",  "only",   "also",   "like",   "think",    "know",      "yeah", "okay",  "right", "well",
            "going", "thing",  "things", "really", "actually", "basically", "um",   "uh",    "gonna", "want",
            "need",  "said",   "say",    "get",    "got",      "make",      "made",
        };
        QSet<QString> set;
        for (const char* word : list)
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

bool isWordCharacter(char32_t codePoint) {
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

// The code point at index, and where the next one starts; a lone surrogate stands for itself.
char32_t codePointAt(QStringView text, qsizetype index, qsizetype* next) {
    const QChar unit = text.at(index);
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
        *next = index + 2;
        return QChar::surrogateToUcs4(unit, text.at(index + 1));
    }
    *next = index + 1;
    return unit.unicode();
}

// Files before any date: a note whose modification date cannot be read sorts last.
qint64 sortKey(const QDateTime& modified) {
    return modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// The whole file, or nothing when it cannot be read or is larger than a meeting file may be. Notes
// are read rather than mapped: a sync tool that truncates a mapped note while we read it would bring
// the process down with SIGBUS.
std::optional<QByteArray> readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MeetingFileName::maxReadBytes)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

struct ContextEngine::State {
    struct Entry {
        QString path;
        QString title;
        QString excerpt;
        // Kept so that a request does not lower-case 200 excerpts again.
        QString lowerCasedExcerpt;
        std::optional<QList<double>> vector;
    };

    QString vaultPath;
    EmbeddingLoader embeddingLoader;
    Clock clock;

    QList<Entry> fileIndex;
    std::optional<Date> lastIndexDate;
    bool embeddingLoaded = false;
    std::shared_ptr<const WordEmbedding> embedding;
    // A missing folder is tried again at every request; saying so once is enough.
    bool reportedUnreadableVault = false;

    QString relevantContext(const QString& transcript, int maxNotes);
    void rebuildIndex();
};

QString ContextEngine::State::relevantContext(const QString& transcript, int maxNotes) {
    if (!embeddingLoaded) {
        embeddingLoaded = true;
        if (embeddingLoader)
            embedding = embeddingLoader();
    }

    if (!lastIndexDate || clock().secondsSince(*lastIndexDate) > rebuildIntervalSeconds)
        rebuildIndex();

    const QStringList transcriptTokens = tokens(transcript);
    if (transcriptTokens.isEmpty())
        return {};

    std::optional<QList<double>> queryVector;
    if (embedding)
        queryVector = vector(*embedding, transcript);

    QList<ScoredNote> scored;
    scored.reserve(fileIndex.size());
    for (const Entry& entry : fileIndex) {
        int score = keywordScore(entry.title, entry.lowerCasedExcerpt, transcriptTokens);
        if (queryVector && entry.vector)
            score += int(10 * cosineSimilarity(*queryVector, *entry.vector));
        scored.append(ScoredNote{entry.title, entry.excerpt, score});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const ScoredNote& a, const ScoredNote& b) { return a.score > b.score; });

    QStringList blocks;
    for (qsizetype index = 0; index < std::min<qsizetype>(qMax(maxNotes, 0), scored.size()); ++index) {
        const ScoredNote& note = scored.at(index);
        if (note.score >= 1)
            blocks.append(QStringLiteral("### ") + note.title + u'\n' + note.excerpt);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

void ContextEngine::State::rebuildIndex() {
    fileIndex.clear();

    const QFileInfo vault(vaultPath);
    if (!vault.isDir() || !vault.isReadable()) {
        if (!std::exchange(reportedUnreadableVault, true))
            console.warning().noquote()
                << "The notes folder" << vaultPath << "cannot be read; no notes are offered to suggestions.";
        return;
    }
    reportedUnreadableVault = false;
    const QDir vaultDir(vault.absoluteFilePath());

    struct Candidate {
        QFileInfo info;
        qint64 modified;
    };
    QList<Candidate> candidates;
    // Without QDir::Hidden the iterator neither lists hidden entries nor descends into hidden folders;
    // without QDir::System it leaves out sockets and pipes, which would block a read, and dangling links.
    QDirIterator iterator(vaultDir.path(), QDir::AllEntries | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        iterator.next();
        const QFileInfo info = iterator.fileInfo();
        if (info.suffix().toLower() != QLatin1String("md"))
            continue;
        // The iterator keeps a link whatever it points to; a link to a pipe or a device would block
        // or never end the read just the same.
        if (!info.isFile() && !info.isDir())
            continue;
        // Left out before the newest are picked, so one huge file does not cost a note its place.
        if (info.isFile() && info.size() > MeetingFileName::maxReadBytes) {
            console.info().noquote() << QStringLiteral(
                                            "Skipped %1: %2 MB, more than the %3 MB a note may have")
                                            .arg(info.absoluteFilePath())
                                            .arg(info.size() / (1024 * 1024))
                                            .arg(MeetingFileName::maxReadBytes / (1024 * 1024));
            continue;
        }
        // Matched below the vault only, so a vault that itself lives in such a folder still works.
        const QString relativePath = u'/' + vaultDir.relativeFilePath(info.absoluteFilePath());
        if (relativePath.contains(QLatin1String("/.trash/")) ||
            relativePath.contains(QLatin1String("/.obsidian/")))
            continue;
        candidates.append(Candidate{info, sortKey(info.lastModified())});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    if (candidates.size() > maxIndexedNotes)
        candidates.resize(maxIndexedNotes);

    fileIndex.reserve(candidates.size());
    for (const Candidate& candidate : std::as_const(candidates)) {
        Entry entry;
        entry.path = candidate.info.absoluteFilePath();
        entry.title = candidate.info.completeBaseName().toLower();
        // A folder named like a note matches by its name only.
        entry.excerpt = candidate.info.isDir() ? QString() : excerpt(entry.path);
        entry.lowerCasedExcerpt = entry.excerpt.toLower();
        if (embedding)
            entry.vector = vector(*embedding, QString(entry.title + u' ' + entry.excerpt));
        fileIndex.append(std::move(entry));
    }
    lastIndexDate = clock();
    console.debug().noquote() << "Indexed" << fileIndex.size() << "notes of" << vaultPath;
}

ContextEngine::ContextEngine(QString vaultPath, QObject* parent)
    : ContextEngine(std::move(vaultPath), &WordEmbedding::loadEnglish, &Date::now, parent) {}

ContextEngine::ContextEngine(QString vaultPath, EmbeddingLoader embeddingLoader, Clock clock, QObject* parent)
    : QObject(parent)
    , m_vaultPath(std::move(vaultPath))
    , m_state(std::make_shared<State>())
    , m_worker(std::make_unique<SerialWorker>()) {
    m_state->vaultPath = m_vaultPath;
    m_state->embeddingLoader = std::move(embeddingLoader);
    m_state->clock = clock ? std::move(clock) : Clock(&Date::now);
}

ContextEngine::~ContextEngine() {
    if (!m_worker->isBusy())
        return;
    // The engine goes when a recording stops, on the main thread; a first request may still be loading
    // a large word-vector file or reading notes from a slow disk. A request only reads, so nothing is
    // lost by not waiting for it here: the worker is let go by a job of its own, which waits instead.
    BackgroundJob::run([worker = std::shared_ptr<SerialWorker>(std::move(m_worker))] {});
}

QCoro::Task<QString> ContextEngine::relevantContext(QString transcript, int maxNotes) {
    if (m_vaultPath.isEmpty())
        co_return QString();
    // The future is its own statement: GCC 12 destroys a lambda's captures twice when the lambda is a
    // temporary of a co_await expression.
    QFuture<QString> request = m_worker->run([state = m_state, transcript = std::move(transcript), maxNotes] {
        return state->relevantContext(transcript, maxNotes);
    });
    co_return co_await request;
}

QStringList ContextEngine::words(QStringView text) {
    const QString lowerCased = text.toString().toLower();
    QStringList result;
    qsizetype start = -1;
    for (qsizetype position = 0, next = 0; position < lowerCased.size(); position = next) {
        const char32_t codePoint = codePointAt(lowerCased, position, &next);
        if (isWordCharacter(codePoint)) {
            if (start < 0)
                start = position;
        } else if (start >= 0) {
            result.append(lowerCased.sliced(start, position - start));
            start = -1;
        }
    }
    if (start >= 0)
        result.append(lowerCased.sliced(start));
    return result;
}

qsizetype ContextEngine::characterCount(QStringView text) {
    // Combining marks join the character before them, as the eye reads them.
    qsizetype count = 0;
    for (qsizetype position = 0, next = 0; position < text.size(); position = next) {
        if (!QChar::isMark(codePointAt(text, position, &next)))
            ++count;
    }
    return count;
}

bool ContextEngine::isStopWord(const QString& word) {
    return stopWords().contains(word);
}

QStringList ContextEngine::tokens(QStringView text) {
    const QStringList all = words(text);
    QStringList result;
    QSet<QString> seen;
    for (auto word = all.crbegin(); word != all.crend() && result.size() < maxTokens; ++word) {
        if (characterCount(*word) < 3 || isStopWord(*word) || seen.contains(*word))
            continue;
        seen.insert(*word);
        result.append(*word);
    }
    return result;
}

QString ContextEngine::excerpt(const QString& filePath) {
    const std::optional<QByteArray> bytes = readWholeFile(filePath);
    if (!bytes)
        return {};
    return excerptOfContents(*bytes);
}

QString ContextEngine::excerptOfContents(QByteArrayView contents) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(contents);
    if (decoder.hasError())
        return {};
    return excerptOfText(std::move(text));
}

QString ContextEngine::excerptOfText(QString text) {
    if (text.startsWith(QLatin1String("---"))) {
        const qsizetype closing = text.indexOf(QLatin1String("\n---"), 3);
        if (closing >= 0)
            text.remove(0, closing + 4);
    }
    text = std::move(text).trimmed();
    // A UTF-16 text holds at least as many code units as characters, so only a long one needs counting.
    if (text.size() > maxExcerptCharacters) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype end = 0;
        for (int count = 0; count < maxExcerptCharacters && end >= 0; ++count)
            end = finder.toNextBoundary();
        if (end >= 0 && end < text.size())
            text = text.left(end) + QStringLiteral("...");
    }
    return text;
}

int ContextEngine::keywordScore(const QString& title, const QString& lowerCasedExcerpt,
                                const QStringList& tokens) {
    int score = 0;
    for (const QString& token : tokens) {
        if (title.contains(token))
            score += 3;
        if (lowerCasedExcerpt.contains(token))
            score += 1;
    }
    return score;
}

std::optional<QList<double>> ContextEngine::vector(const WordEmbedding& embedding, QStringView text) {
    QList<double> sum;
    int found = 0;
    for (const QString& word : words(text)) {
        if (characterCount(word) <= 2)
            continue;
        const std::span<const float> wordVector = embedding.vector(word);
        if (wordVector.empty())
            continue;
        if (found == 0)
            sum = QList<double>(wordVector.begin(), wordVector.end());
        else
            for (std::size_t index = 0; index < wordVector.size(); ++index)
                sum[qsizetype(index)] += wordVector[index];
        ++found;
    }
    if (found == 0)
        return std::nullopt;
    for (double& value : sum)
        value /= found;
    return sum;
}

double ContextEngine::cosineSimilarity(std::span<const double> first, std::span<const double> second) {
    if (first.empty() || first.size() != second.size())
        return 0;
    double dot = 0;
    double firstSquares = 0;
    double secondSquares = 0;
    for (std::size_t index = 0; index < first.size(); ++index) {
        dot += first[index] * second[index];
        firstSquares += first[index] * first[index];
        secondSquares += second[index] * second[index];
    }
    const double denominator = std::sqrt(firstSquares) * std::sqrt(secondSquares);
    if (!std::isfinite(denominator) || denominator <= 1e-10)
        return 0;
    const double similarity = dot / denominator;
    if (!std::isfinite(similarity))
        return 0;
    return std::clamp(similarity, 0.0, 1.0);
}

} // namespace nuvra
