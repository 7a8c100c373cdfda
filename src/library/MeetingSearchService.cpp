#include "library/MeetingSearchService.h"

#include "core/SerialWorker.h"
#include "engine/MeetingFileName.h"
#include "library/GraphemeText.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvra {

namespace {

const QString frontMatterFence = QStringLiteral("---");
const QString frontMatterEnd = QStringLiteral("\n---");
constexpr qsizetype previewLength = 150;
constexpr qsizetype previewLines = 3;
constexpr qsizetype snippetBefore = 80;
constexpr qsizetype snippetAfter = 120;
const QString ellipsis = QStringLiteral("...");

bool isWhitespace(QChar ch) {
    return ch == u'\t' || ch.category() == QChar::Separator_Space;
}

// The position after the first `count` characters, or the end of a shorter text.
qsizetype afterCharacters(QStringView text, qsizetype count) {
    return GraphemeText::forward(text, 0, count);
}

// Reads one directory entry if it is a regular file (a link to one counts); a pipe, socket or device
// of the name is passed over without waiting on it.
std::optional<QByteArray> readRegularFile(int folder, const char* name) {
    struct stat status {};
    if (::fstatat(folder, name, &status, 0) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Non-blocking, and checked again once open: the entry may have been swapped meanwhile.
    const int file = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        QByteArray data;
        data.reserve(qsizetype(status.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(file, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                data.clear();
                break;
            }
            if (got == 0) {
                bytes = std::move(data);
                break;
            }
            data.append(buffer, got);
        }
    }
    ::close(file);
    return bytes;
}

// The lower-cased text with, for every unit of it, where in the text the character it came from
// starts: lower-casing changes the length of a few letters, so positions cannot be carried over as
// they are.
struct LoweredText {
    QString text;
    std::vector<qsizetype> origin;
};

LoweredText lowered(QStringView text) {
    LoweredText result;
    result.text.reserve(text.size());
    result.origin.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const QChar unit = text[i];
        if (unit.unicode() < 0x80) {
            result.text.append(QChar(unit.toLatin1() >= 'A' && unit.toLatin1() <= 'Z' ? unit.unicode() + 32
                                                                                      : unit.unicode()));
            result.origin.push_back(i);
            ++i;
            continue;
        }
        const qsizetype length =
            unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString piece = text.mid(i, length).toString().toLower();
        result.text.append(piece);
        result.origin.insert(result.origin.end(), size_t(piece.size()), i);
        i += length;
    }
    return result;
}

qsizetype occurrences(std::string_view text, std::string_view needle) {
    qsizetype count = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace

// The cache; only the service's worker touches it.
struct MeetingSearchService::Index {
    struct Entry {
        QUrl url;
        // The whole text, kept as UTF-8: half the memory of a QString for the mostly Latin text of a
        // transcript; only the few files a listing or search returns are decoded again.
        QByteArray content;
        // The lower-cased text as UTF-8, made once by the scan: searches match in it instead of
        // lower-casing every file on every keystroke. A UTF-8 needle found in valid UTF-8 always
        // starts on a character, so the count is the same as in the text.
        QByteArray lowered;
        std::optional<QDateTime> date;
        QString duration;
        QString mode;
        QString title;
    };

    // The folder the entries came from, once a scan has run.
    std::optional<QString> folder;
    std::vector<Entry> entries;

    // Whether the folder could be read.
    bool scan(const QString& folderPath) {
        const QString path = QDir::cleanPath(folderPath);
        DIR* directory = ::opendir(QFile::encodeName(path).constData());
        if (!directory) {
            if (folder != path)
                entries.clear();
            folder = path;
            return false;
        }
        std::vector<QByteArray> names;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name(entry->d_name);
            if (name.empty() || name.front() == '.' || !name.ends_with(".md"))
                continue;
            names.emplace_back(entry->d_name);
        }
        // A fixed order, so equal dates always list the same way.
        std::sort(names.begin(), names.end());

        entries.clear();
        folder = path;
        const int descriptor = ::dirfd(directory);
        for (const QByteArray& name : names) {
            std::optional<QByteArray> bytes = readRegularFile(descriptor, name.constData());
            if (!bytes)
                continue;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString content = decoder.decode(*bytes);
            if (decoder.hasError())
                continue;
            const QString fileName = QFile::decodeName(name);
            Entry file;
            file.url = QUrl::fromLocalFile(path + QLatin1Char('/') + fileName);
            file.date = dateFromFilename(fileName);
            file.duration = frontMatterValue(QStringLiteral("duration"), content).value_or(QString());
            file.mode = fileName.contains(QLatin1String("voice-memo")) ? QStringLiteral("memo")
                                                                       : QStringLiteral("meeting");
            file.title = frontMatterValue(QStringLiteral("title"), content).value_or(QString());
            file.lowered = content.toLower().toUtf8();
            file.content = content.toUtf8();
            entries.push_back(std::move(file));
        }
        ::closedir(directory);
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (!b.date)
                return bool(a.date);
            return a.date && *a.date > *b.date;
        });
        return true;
    }

    static MeetingResult result(const Entry& entry, QString preview) {
        MeetingResult result;
        result.id = entry.url;
        result.filename = entry.url.fileName();
        result.date = entry.date;
        result.duration = entry.duration;
        result.captureMode = entry.mode;
        result.preview = std::move(preview);
        result.url = entry.url;
        result.title = entry.title;
        return result;
    }

    // Nothing when overtaken() says a newer search has come meanwhile.
    template <typename Overtaken>
    std::optional<QList<MeetingResult>> search(const QString& query, Overtaken overtaken) const {
        QList<MeetingResult> results;
        if (trimmedWhitespace(query).isEmpty()) {
            for (size_t i = 0; i < entries.size() && results.size() < resultLimit; ++i)
                results.append(result(entries[i], preview(QString::fromUtf8(entries[i].content))));
            return results;
        }
        const QString searchText = query.toLower();
        const QByteArray needle = searchText.toUtf8();
        const std::string_view needleView(needle.constData(), size_t(needle.size()));
        std::vector<std::pair<qsizetype, size_t>> scored;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i % 256 == 0 && overtaken())
                return std::nullopt;
            const QByteArray& text = entries[i].lowered;
            const qsizetype score =
                occurrences(std::string_view(text.constData(), size_t(text.size())), needleView);
            if (score > 0)
                scored.emplace_back(score, i);
        }
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < scored.size() && results.size() < resultLimit; ++i) {
            const Entry& entry = entries[scored[i].second];
            results.append(result(entry, snippet(QString::fromUtf8(entry.content), searchText)));
        }
        return results;
    }
};

MeetingSearchService::MeetingSearchService(QObject* parent)
    : QObject(parent)
    , m_index(std::make_shared<Index>())
    , m_worker(std::make_shared<SerialWorker>())
    , m_newestSearch(std::make_shared<std::atomic<quint64>>(0))
    , m_clock([] { return QDateTime::currentDateTime(); }) {}

MeetingSearchService::~MeetingSearchService() {
    // Searches still queued have nobody to answer.
    m_newestSearch->fetch_add(1);
    // The worker's own destructor would wait on this thread for a scan in progress. Handed to its
    // last job instead, it goes when that job has run, on the worker's side.
    SerialWorker& worker = *m_worker;
    worker.run([keep = std::move(m_worker)] {});
}

void MeetingSearchService::setClock(std::function<QDateTime()> clock) {
    m_clock = std::move(clock);
}

QCoro::Task<> MeetingSearchService::buildIndex(QUrl folderURL) {
    const QPointer<MeetingSearchService> self(this);
    const QString folder = folderURL.toLocalFile();
    QFuture<bool> scanning = m_worker->run([index = m_index, folder] { return index->scan(folder); });
    const bool read = co_await scanning;
    if (!self || !read)
        co_return;
    m_lastScanDate = m_clock();
}

QCoro::Task<std::optional<QList<MeetingResult>>> MeetingSearchService::search(QString query) {
    const QPointer<MeetingSearchService> self(this);
    const quint64 generation = m_newestSearch->fetch_add(1) + 1;
    const auto newest = m_newestSearch;
    QFuture<std::optional<QList<MeetingResult>>> searching =
        m_worker->run([index = m_index, newest, generation, query]() -> std::optional<QList<MeetingResult>> {
            const auto overtaken = [&] { return newest->load() != generation; };
            if (overtaken())
                return std::nullopt;
            return index->search(query, overtaken);
        });
    std::optional<QList<MeetingResult>> results = co_await searching;
    if (!self || newest->load() != generation)
        co_return std::nullopt;
    co_return results;
}

QCoro::Task<MeetingSearchService::CacheSize> MeetingSearchService::cacheSize() {
    QFuture<CacheSize> measuring = m_worker->run([index = m_index] {
        CacheSize size;
        for (const Index::Entry& entry : index->entries) {
            ++size.files;
            size.bytes += entry.content.size() + entry.lowered.size();
        }
        return size;
    });
    const CacheSize size = co_await measuring;
    co_return size;
}

void MeetingSearchService::runInTurn(std::function<void()> job) {
    m_worker->run(std::move(job));
}

std::optional<QDateTime> MeetingSearchService::dateFromFilename(const QString& fileName) {
    return MeetingFileName::dateFromFileName(fileName);
}

QString MeetingSearchService::trimmedWhitespace(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhitespace(text[begin]))
        ++begin;
    while (end > begin && isWhitespace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

std::optional<QString> MeetingSearchService::frontMatterValue(const QString& key, const QString& content) {
    if (!content.startsWith(frontMatterFence) || afterCharacters(content, 4) >= content.size())
        return std::nullopt;
    const qsizetype close = content.indexOf(frontMatterEnd, afterCharacters(content, 3));
    if (close < 0)
        return std::nullopt;
    const QStringView block = QStringView(content).left(close + frontMatterEnd.size());
    for (const QStringView line : block.tokenize(u'\n')) {
        const QList<QStringView> pieces = line.split(QStringLiteral(": "));
        if (pieces.size() < 2 || trimmedWhitespace(pieces.front()) != key)
            continue;
        QString value = pieces[1].toString();
        for (qsizetype i = 2; i < pieces.size(); ++i)
            value.append(QStringLiteral(": ")).append(pieces[i]);
        return trimmedWhitespace(value);
    }
    return std::nullopt;
}

QString MeetingSearchService::preview(const QString& content) {
    QStringView body = content;
    if (content.startsWith(frontMatterFence)) {
        const qsizetype close = content.indexOf(frontMatterEnd, afterCharacters(content, 3));
        if (close >= 0)
            body = body.mid(close + frontMatterEnd.size());
    }
    QStringList lines;
    for (const QStringView line : body.tokenize(u'\n')) {
        QString trimmed = trimmedWhitespace(line);
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u'_'))
            continue;
        lines.append(std::move(trimmed));
        if (lines.size() == previewLines)
            break;
    }
    const QString joined = lines.join(u' ');
    if (joined.isEmpty())
        return QStringLiteral("Empty transcript");
    const qsizetype cut = afterCharacters(joined, previewLength);
    return cut < joined.size() ? joined.left(cut) + ellipsis : joined;
}

QString MeetingSearchService::snippet(const QString& content, const QString& query) {
    if (query.isEmpty())
        return preview(content);
    // Found in a lower-cased copy that knows where each of its characters came from, so the window
    // is cut around the match in the text as stored, on character boundaries, whatever
    // lower-casing did to the length before it.
    const LoweredText lower = lowered(content);
    const qsizetype found = lower.text.indexOf(query);
    if (found < 0)
        return preview(content);
    const qsizetype start = GraphemeText::boundaryAtOrBefore(content, lower.origin[size_t(found)]);
    const qsizetype windowStart = GraphemeText::backward(content, start, snippetBefore);
    const qsizetype windowEnd = GraphemeText::forward(content, start, snippetAfter);
    QString window = content.mid(windowStart, windowEnd - windowStart);
    window.replace(u'\n', u' ');
    window = trimmedWhitespace(window);
    if (windowStart > 0)
        window.prepend(ellipsis);
    if (windowEnd < content.size())
        window.append(ellipsis);
    return window;
}

} // namespace nuvra
