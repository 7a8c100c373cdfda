#include "library/MeetingSearchService.h"

#include "core/SerialWorker.h"
#include "engine/MeetingFileName.h"
#include "library/GraphemeText.h"
#include "library/LibraryLog.h"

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

const ComponentLog console = libraryLog("MeetingSearch");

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

// What reading one directory entry gave: its bytes, or nothing, with its size when that was why.
struct EntryRead {
    std::optional<QByteArray> bytes;
    std::optional<qint64> tooLarge;
};

// Reads one directory entry if it is a regular file (a link to one counts) of at most
// MeetingFileName::maxReadBytes; a pipe, socket or device of the name is passed over without waiting
// on it.
EntryRead readRegularFile(int folder, const char* name) {
    EntryRead read;
    struct stat status {};
    if (::fstatat(folder, name, &status, 0) != 0 || !S_ISREG(status.st_mode))
        return read;
    if (status.st_size > MeetingFileName::maxReadBytes) {
        read.tooLarge = status.st_size;
        return read;
    }
    // Non-blocking, and checked again once open: the entry may have been swapped meanwhile.
    const int file = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return read;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        QByteArray data;
        data.reserve(qsizetype(std::min<qint64>(status.st_size, MeetingFileName::maxReadBytes)));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(file, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (got == 0) {
                read.bytes = std::move(data);
                break;
            }
            // Grown since it was measured, or swapped for a larger file.
            if (data.size() + got > MeetingFileName::maxReadBytes) {
                read.tooLarge = data.size() + got;
                break;
            }
            data.append(buffer, got);
        }
    }
    ::close(file);
    return read;
}

// A stretch of lower-cased text and, for every unit of it, where in the text the character it came
// from starts: lower-casing changes the length of a few letters, so positions cannot be carried over
// as they are.
struct LoweredText {
    QString text;
    std::vector<qsizetype> origin;
};

qsizetype characterLength(QStringView text, qsizetype i) {
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

// Appends the lower-cased characters of text[begin, end) to `lower`.
void appendLowered(QStringView text, qsizetype begin, qsizetype end, LoweredText& lower) {
    for (qsizetype i = begin; i < end;) {
        const QChar unit = text[i];
        if (unit.unicode() < 0x80) {
            const char16_t ascii = unit.unicode();
            lower.text.append(QChar(ascii >= u'A' && ascii <= u'Z' ? ascii + 32 : ascii));
            lower.origin.push_back(i);
            ++i;
            continue;
        }
        const qsizetype length = characterLength(text, i);
        const QString piece = text.mid(i, length).toString().toLower();
        lower.text.append(piece);
        lower.origin.insert(lower.origin.end(), size_t(piece.size()), i);
        i += length;
    }
}

// Where the first occurrence of the lower-cased `query` starts in the text as stored, or -1. The text
// is lower-cased a stretch at a time and the search stops at the first occurrence, so a match near
// the start of a long text costs what that stretch costs.
qsizetype firstOccurrence(QStringView text, const QString& query) {
    constexpr qsizetype stretch = 16384;
    LoweredText lower;
    for (qsizetype begin = 0; begin < text.size();) {
        qsizetype end = std::min(text.size(), begin + stretch);
        if (end < text.size() && text[end - 1].isHighSurrogate())
            ++end;
        // What the previous stretch left is the part a match across the seam could start in.
        const qsizetype keep = std::min(lower.text.size(), std::max<qsizetype>(query.size() - 1, 0));
        lower.text.remove(0, lower.text.size() - keep);
        lower.origin.erase(lower.origin.begin(), lower.origin.end() - keep);
        appendLowered(text, begin, end, lower);
        const qsizetype found = lower.text.indexOf(query);
        if (found >= 0)
            return lower.origin[size_t(found)];
        begin = end;
    }
    return -1;
}

// The window around a match that starts at `start` (a position inside `text`), as character
// positions: 80 characters before it and 120 after it.
std::pair<qsizetype, qsizetype> windowAround(QStringView text, qsizetype start) {
    const qsizetype boundary = GraphemeText::boundaryAtOrBefore(text, start);
    return {GraphemeText::backward(text, boundary, snippetBefore),
            GraphemeText::forward(text, boundary, snippetAfter)};
}

QString windowText(QStringView text, qsizetype windowStart, qsizetype windowEnd, bool cutBefore,
                   bool cutAfter) {
    QString window = text.mid(windowStart, windowEnd - windowStart).toString();
    window.replace(u'\n', u' ');
    window = MeetingSearchService::trimmedWhitespace(window);
    if (cutBefore)
        window.prepend(ellipsis);
    if (cutAfter)
        window.append(ellipsis);
    return window;
}

void appendUtf8(QByteArray& bytes, char32_t code) {
    if (code < 0x80) {
        bytes.append(char(code));
    } else if (code < 0x800) {
        bytes.append(char(0xC0 | (code >> 6)));
        bytes.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        bytes.append(char(0xE0 | (code >> 12)));
        bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
        bytes.append(char(0x80 | (code & 0x3F)));
    } else {
        bytes.append(char(0xF0 | (code >> 18)));
        bytes.append(char(0x80 | ((code >> 12) & 0x3F)));
        bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
        bytes.append(char(0x80 | (code & 0x3F)));
    }
}

qsizetype utf8Length(char32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

bool isContinuationByte(char byte) {
    return (uchar(byte) & 0xC0) == 0x80;
}

// The first occurrence and the number of non-overlapping occurrences of `needle`.
struct Occurrences {
    qsizetype count = 0;
    qsizetype first = -1;
};

Occurrences occurrences(std::string_view text, std::string_view needle) {
    Occurrences found;
    for (size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        if (found.count++ == 0)
            found.first = qsizetype(at);
    }
    return found;
}

// The text lower-cased as UTF-8, with a note of every character whose lower case differs in length
// (or in number of characters), so a position in the lower-cased text leads back to the character
// it came from in the text as stored.
struct LoweredUtf8 {
    struct Shift {
        qsizetype lowered = 0;
        qsizetype content = 0;
        qsizetype loweredLength = 0;
        qsizetype contentLength = 0;
    };
    QByteArray text;
    std::vector<Shift> shifts;

    explicit LoweredUtf8(QStringView content) {
        text.reserve(content.size());
        qsizetype contentPosition = 0;
        for (qsizetype i = 0; i < content.size();) {
            const char16_t unit = content[i].unicode();
            if (unit < 0x80) {
                text.append(char(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
                ++contentPosition;
                ++i;
                continue;
            }
            const qsizetype length = characterLength(content, i);
            const char32_t code = length == 2 ? QChar::surrogateToUcs4(content[i], content[i + 1]) : unit;
            const qsizetype start = text.size();
            qsizetype characters = 1;
            // QString's lower case maps this one letter to two characters; QChar's to one.
            if (code == 0x130) {
                const QString piece = content.mid(i, length).toString().toLower();
                text.append(piece.toUtf8());
                characters = piece.size();
            } else {
                appendUtf8(text, QChar::toLower(code));
            }
            const qsizetype contentLength = utf8Length(code);
            if (text.size() - start != contentLength || characters != 1)
                shifts.push_back({start, contentPosition, text.size() - start, contentLength});
            contentPosition += contentLength;
            i += length;
        }
    }
};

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
        std::vector<LoweredUtf8::Shift> shifts;
        // Made by the scan too, so a listing never decodes a file again.
        QString preview;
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
            EntryRead read = readRegularFile(descriptor, name.constData());
            const QString fileName = QFile::decodeName(name);
            if (read.tooLarge) {
                console.warning().noquote()
                    << QStringLiteral("Skipped %1: %2 MB, more than the %3 MB a meeting file may have")
                           .arg(fileName)
                           .arg(*read.tooLarge / (1024 * 1024))
                           .arg(MeetingFileName::maxReadBytes / (1024 * 1024));
                continue;
            }
            std::optional<QByteArray>& bytes = read.bytes;
            if (!bytes)
                continue;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString content = decoder.decode(*bytes);
            if (decoder.hasError())
                continue;
            Entry file;
            file.url = fileURL(QFile::encodeName(path) + '/' + name);
            file.date = dateFromFilename(fileName);
            file.duration = frontMatterValue(QStringLiteral("duration"), content).value_or(QString());
            file.mode = fileName.contains(QLatin1String("voice-memo")) ? QStringLiteral("memo")
                                                                       : QStringLiteral("meeting");
            file.title = frontMatterValue(QStringLiteral("title"), content).value_or(QString());
            file.preview = preview(content);
            LoweredUtf8 lower(content);
            file.lowered = std::move(lower.text);
            file.shifts = std::move(lower.shifts);
            // The bytes read are the text already, but for a byte order mark, which decoding drops.
            if (!content.startsWith(QChar(QChar::ByteOrderMark)) && bytes->startsWith("\xEF\xBB\xBF"))
                bytes->remove(0, 3);
            content.clear();
            file.content = std::move(*bytes);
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
                results.append(result(entries[i], entries[i].preview));
            return results;
        }
        const QString searchText = query.toLower();
        const QByteArray needle = searchText.toUtf8();
        const std::string_view needleView(needle.constData(), size_t(needle.size()));
        struct Scored {
            Occurrences found;
            size_t entry = 0;
        };
        std::vector<Scored> scored;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i % 256 == 0 && overtaken())
                return std::nullopt;
            const QByteArray& text = entries[i].lowered;
            const Occurrences found =
                occurrences(std::string_view(text.constData(), size_t(text.size())), needleView);
            if (found.count > 0)
                scored.push_back({found, i});
        }
        std::stable_sort(scored.begin(), scored.end(),
                         [](const Scored& a, const Scored& b) { return a.found.count > b.found.count; });
        for (size_t i = 0; i < scored.size() && results.size() < resultLimit; ++i) {
            const Entry& entry = entries[scored[i].entry];
            results.append(result(entry, snippetAt(entry, scored[i].found.first)));
        }
        return results;
    }

    // Where the character that the lower-cased text's byte `lowered` came from starts in the text.
    static qsizetype contentPosition(const Entry& entry, qsizetype lowered) {
        const auto after = std::upper_bound(
            entry.shifts.begin(), entry.shifts.end(), lowered,
            [](qsizetype position, const LoweredUtf8::Shift& shift) { return position < shift.lowered; });
        if (after == entry.shifts.begin())
            return lowered;
        const LoweredUtf8::Shift& shift = *(after - 1);
        if (lowered < shift.lowered + shift.loweredLength)
            return shift.content;
        return shift.content + shift.contentLength + (lowered - shift.lowered - shift.loweredLength);
    }

    // The snippet of a match found at byte `lowered` of the lower-cased text, decoding only a stretch
    // of the file around it. The stretch grows until the window's cuts are what they would be in the
    // whole text, with the context that grapheme segmentation needs on either side of the window, or
    // until it holds all that the segmentation would ever look at (four bytes per unit at most).
    static QString snippetAt(const Entry& entry, qsizetype lowered) {
        const QByteArray& bytes = entry.content;
        const qsizetype size = bytes.size();
        const qsizetype match = contentPosition(entry, lowered);
        constexpr qsizetype widest = 4 * (GraphemeText::maxReach + 2 * GraphemeText::context);
        for (qsizetype reach = 4096;; reach *= 4) {
            qsizetype begin = std::max<qsizetype>(0, match - reach);
            while (begin > 0 && isContinuationByte(bytes[begin]))
                --begin;
            qsizetype end = std::min(size, match + reach);
            while (end < size && isContinuationByte(bytes[end]))
                ++end;
            QString text = QString::fromUtf8(bytes.constData() + begin, match - begin);
            const qsizetype start = text.size();
            text.append(QString::fromUtf8(bytes.constData() + match, end - match));
            const auto [windowStart, windowEnd] = windowAround(text, start);
            const bool wholeBefore = begin == 0 || windowStart >= GraphemeText::context;
            const bool wholeAfter = end == size || windowEnd <= text.size() - GraphemeText::context;
            if ((wholeBefore && wholeAfter) || reach >= widest)
                return windowText(text, windowStart, windowEnd, begin > 0 || windowStart > 0,
                                  end < size || windowEnd < text.size());
        }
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

QUrl MeetingSearchService::fileURL(const QByteArray& path) {
    // A name that is not valid UTF-8 stays in the address as its own bytes, percent-encoded, where
    // decoding it to text would replace them and name another file.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
}

QByteArray MeetingSearchService::filePath(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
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
    // Found in lower-cased stretches that know where each of their characters came from, so the
    // window is cut around the match in the text as stored, on character boundaries, whatever
    // lower-casing did to the length before it.
    const qsizetype found = firstOccurrence(content, query);
    if (found < 0)
        return preview(content);
    const auto [windowStart, windowEnd] = windowAround(content, found);
    return windowText(content, windowStart, windowEnd, windowStart > 0, windowEnd < content.size());
}

} // namespace nuvra
