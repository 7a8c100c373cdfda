#include "library/MeetingSearchService.h"

#include "core/SerialWorker.h"
#include "engine/MeetingFileName.h"
#include "library/GraphemeText.h"
#include "library/LibraryLog.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>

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

// What reading one directory entry came to: read to its end, or passed over, with its size when
// that was why.
struct EntryRead {
    bool read = false;
    std::optional<qint64> tooLarge;
};

// Reads one directory entry if it is a regular file (a link to one counts) of at most
// MeetingFileName::maxReadBytes, handing its bytes to `consume` a buffer at a time, after `open`
// with the size it had when opened; a pipe, socket or device of the name is passed over without
// waiting on it. Read a buffer at a time, a file is never held whole beside what is made of it.
template <typename Open, typename Consume>
EntryRead readRegularFile(int folder, const char* name, Open open, Consume consume) {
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
        open(std::min<qint64>(status.st_size, MeetingFileName::maxReadBytes));
        qint64 total = 0;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(file, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (got == 0) {
                read.read = true;
                break;
            }
            // Grown since it was measured, or swapped for a larger file.
            if (total + got > MeetingFileName::maxReadBytes) {
                read.tooLarge = total + got;
                break;
            }
            total += got;
            consume(QByteArrayView(buffer, got));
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

// Whether bytes that end a file stop inside a character, which the decoder, waiting for the rest,
// never reports.
bool endsInsideACharacter(QByteArrayView tail) {
    for (qsizetype i = tail.size() - 1, counted = 1; i >= 0 && counted <= 4; --i, ++counted) {
        const uchar byte = uchar(tail[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 4;
        return length > counted;
    }
    return false;
}

// Where the front matter's closing line starts, or -1 when the text has no front matter block.
qsizetype frontMatterClose(QStringView content) {
    if (!content.startsWith(frontMatterFence) || afterCharacters(content, 4) >= content.size())
        return -1;
    return content.indexOf(frontMatterEnd, afterCharacters(content, 3));
}

std::optional<QString> frontMatterValueIn(const QString& key, QStringView content, qsizetype close) {
    if (close < 0)
        return std::nullopt;
    const QStringView block = content.left(close + frontMatterEnd.size());
    for (const QStringView line : block.tokenize(u'\n')) {
        const QList<QStringView> pieces = line.split(QStringLiteral(": "));
        if (pieces.size() < 2 || MeetingSearchService::trimmedWhitespace(pieces.front()) != key)
            continue;
        QString value = pieces[1].toString();
        for (qsizetype i = 2; i < pieces.size(); ++i)
            value.append(QStringLiteral(": ")).append(pieces[i]);
        return MeetingSearchService::trimmedWhitespace(value);
    }
    return std::nullopt;
}

// The preview of a text that is the file's whole text, or only its start: then nothing when the rest
// could still change it, which it cannot once three lines have ended inside the start, or the cut at
// 150 characters lies far enough inside it for what follows not to move it.
std::optional<QString> previewIn(QStringView content, qsizetype close, bool whole) {
    QStringView body = content;
    if (close >= 0)
        body = body.mid(close + frontMatterEnd.size());
    QStringList lines;
    bool complete = true;
    for (QStringView line : body.tokenize(u'\n')) {
        // A line that runs to the end of a start may go on; what it holds so far counts only where the
        // cut comes before its end.
        const bool partial = !whole && line.data() + line.size() == body.data() + body.size();
        if (partial)
            line = line.left(GraphemeText::maxReach + 2 * GraphemeText::context);
        QString trimmed = MeetingSearchService::trimmedWhitespace(line);
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'#') && !trimmed.startsWith(u'_'))
            lines.append(std::move(trimmed));
        if (partial) {
            complete = false;
            break;
        }
        if (lines.size() == previewLines)
            break;
    }
    const QString joined = lines.join(u' ');
    const qsizetype cut = afterCharacters(joined, previewLength);
    if (!complete && cut >= joined.size() - GraphemeText::context)
        return std::nullopt;
    if (joined.isEmpty())
        return QStringLiteral("Empty transcript");
    return cut < joined.size() ? joined.left(cut) + ellipsis : joined;
}

} // namespace

// The cache; only the service's worker touches it.
struct MeetingSearchService::Index {
    // A character of the text whose lower case is not the character itself, other than an ASCII
    // capital: where its lower case lies in the lower-cased text, and the character as written.
    struct CaseChange {
        qsizetype lowered = 0;
        qsizetype loweredLength = 0;
        char32_t written = 0;
    };

    struct Entry {
        QUrl url;
        // The text lower-cased, as UTF-8, made once by the scan: searches match in it instead of
        // lower-casing every file on every keystroke. A UTF-8 needle found in valid UTF-8 always
        // starts on a character, so the count is the same as in the text.
        QByteArray lowered;
        // What gives the text back as written, for the few stretches that snippets show, at an eighth
        // of a second copy for the mostly Latin text of a transcript: a bit per byte of `lowered` for
        // each ASCII letter written as a capital, and every other character that lower-casing changed.
        std::vector<quint64> capitals;
        std::vector<CaseChange> changes;
        // Made by the scan too, so a listing never decodes a file again.
        QString preview;
        std::optional<QDateTime> date;
        QString duration;
        QString mode;
        QString title;

        bool isCapital(qsizetype position) const {
            const size_t word = size_t(position) / 64;
            return word < capitals.size() && (capitals[word] >> (position % 64) & 1);
        }
    };

    // One file as it is read: decoded a buffer at a time into its lower-cased text, with its start
    // kept as text until it gives the front matter and the preview.
    class FileReader {
    public:
        explicit FileReader(Entry& entry)
            : m_entry(entry) {}

        void open(qint64 size) {
            m_entry.lowered.reserve(qsizetype(size));
            m_entry.capitals.reserve(size_t(size) / 64 + 1);
        }

        void consume(QByteArrayView bytes) {
            const qsizetype keep = std::min<qsizetype>(4, bytes.size());
            m_tail = m_tail.right(4 - keep) + bytes.last(keep).toByteArray();
            QString text = m_decoder.decode(bytes);
            if (!m_head) {
                m_head.emplace(text);
            } else if (!m_settled) {
                m_head->append(text);
            }
            lower(text);
            if (!m_settled && m_head->size() >= m_nextLook) {
                settle(false);
                m_nextLook *= 4;
            }
        }

        // False when the file is no valid UTF-8.
        bool finish() {
            if (m_decoder.hasError() || endsInsideACharacter(m_tail))
                return false;
            if (!m_head)
                m_head.emplace();
            if (!m_settled)
                settle(true);
            m_head.reset();
            if (m_entry.lowered.capacity() - m_entry.lowered.size() > 4096)
                m_entry.lowered.squeeze();
            m_entry.capitals.resize(size_t(m_entry.lowered.size()) / 64 + 1);
            m_entry.capitals.shrink_to_fit();
            m_entry.changes.shrink_to_fit();
            return true;
        }

    private:
        void lower(QStringView text) {
            QByteArray& lowered = m_entry.lowered;
            for (qsizetype i = 0; i < text.size();) {
                const char16_t unit = text[i].unicode();
                if (unit < 0x80) {
                    if (unit >= u'A' && unit <= u'Z') {
                        const size_t word = size_t(lowered.size()) / 64;
                        if (m_entry.capitals.size() <= word)
                            m_entry.capitals.resize(word + 1);
                        m_entry.capitals[word] |= quint64(1) << (lowered.size() % 64);
                        lowered.append(char(unit + 32));
                    } else {
                        lowered.append(char(unit));
                    }
                    ++i;
                    continue;
                }
                const qsizetype length = characterLength(text, i);
                const char32_t code = length == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : unit;
                const qsizetype start = lowered.size();
                bool changed = true;
                // QString's lower case maps this one letter to two characters; QChar's to one.
                if (code == 0x130) {
                    lowered.append(text.mid(i, length).toString().toLower().toUtf8());
                } else {
                    const char32_t lower = QChar::toLower(code);
                    appendUtf8(lowered, lower);
                    changed = lower != code;
                }
                if (changed)
                    m_entry.changes.push_back({start, lowered.size() - start, code});
                i += length;
            }
        }

        void settle(bool whole) {
            const QStringView head = *m_head;
            // Past this length the first graphemes are counted as in the whole text.
            if (!whole && head.size() < GraphemeText::maxReach + 2 * GraphemeText::context)
                return;
            const qsizetype close = frontMatterClose(head);
            if (!whole && close < 0 && head.startsWith(frontMatterFence))
                return;
            std::optional<QString> preview = previewIn(head, close, whole);
            if (!preview)
                return;
            m_entry.preview = std::move(*preview);
            m_entry.duration =
                frontMatterValueIn(QStringLiteral("duration"), head, close).value_or(QString());
            m_entry.title = frontMatterValueIn(QStringLiteral("title"), head, close).value_or(QString());
            m_settled = true;
            m_head->clear();
            m_head->squeeze();
        }

        Entry& m_entry;
        QStringDecoder m_decoder{QStringDecoder::Utf8};
        std::optional<QString> m_head;
        bool m_settled = false;
        qsizetype m_nextLook = 262144;
        QByteArray m_tail;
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
            Entry file;
            std::optional<FileReader> reader;
            reader.emplace(file);
            const EntryRead read = readRegularFile(
                descriptor, name.constData(), [&](qint64 size) { reader->open(size); },
                [&](QByteArrayView bytes) { reader->consume(bytes); });
            const QString fileName = QFile::decodeName(name);
            if (read.tooLarge) {
                console.warning().noquote()
                    << QStringLiteral("Skipped %1: %2 MB, more than the %3 MB a meeting file may have")
                           .arg(fileName)
                           .arg(*read.tooLarge / (1024 * 1024))
                           .arg(MeetingFileName::maxReadBytes / (1024 * 1024));
                continue;
            }
            if (!read.read || !reader->finish())
                continue;
            reader.reset();
            file.url = fileURL(QFile::encodeName(path) + '/' + name);
            file.date = dateFromFilename(fileName);
            file.mode = fileName.contains(QLatin1String("voice-memo")) ? QStringLiteral("memo")
                                                                       : QStringLiteral("meeting");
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

    // The change whose lower case holds byte `position` of the lower-cased text past its first byte.
    static const CaseChange* changeInside(const Entry& entry, qsizetype position) {
        const auto after =
            std::upper_bound(entry.changes.begin(), entry.changes.end(), position,
                             [](qsizetype at, const CaseChange& change) { return at < change.lowered; });
        if (after == entry.changes.begin())
            return nullptr;
        const CaseChange& change = *(after - 1);
        return position > change.lowered && position < change.lowered + change.loweredLength ? &change
                                                                                             : nullptr;
    }

    // The start of the character of the text as written that byte `position` of the lower-cased text
    // belongs to.
    static qsizetype characterStart(const Entry& entry, qsizetype position) {
        while (position > 0 && isContinuationByte(entry.lowered[position]))
            --position;
        const CaseChange* change = changeInside(entry, position);
        return change ? change->lowered : position;
    }

    // The end of that character.
    static qsizetype characterEnd(const Entry& entry, qsizetype position) {
        const qsizetype size = entry.lowered.size();
        while (position < size && isContinuationByte(entry.lowered[position]))
            ++position;
        const CaseChange* change = changeInside(entry, position);
        return change ? change->lowered + change->loweredLength : position;
    }

    // The text as written that the lower-cased text's bytes [begin, end) came from, both at the
    // start of a character.
    static QString writtenText(const Entry& entry, qsizetype begin, qsizetype end) {
        QByteArray bytes;
        bytes.reserve(end - begin);
        auto change =
            std::lower_bound(entry.changes.begin(), entry.changes.end(), begin,
                             [](const CaseChange& change, qsizetype at) { return change.lowered < at; });
        for (qsizetype position = begin; position < end;) {
            if (change != entry.changes.end() && change->lowered == position) {
                appendUtf8(bytes, change->written);
                position += change->loweredLength;
                ++change;
                continue;
            }
            const qsizetype next = change != entry.changes.end() ? std::min(end, change->lowered) : end;
            for (; position < next; ++position) {
                const char byte = entry.lowered[position];
                bytes.append(entry.isCapital(position) ? char(byte - 32) : byte);
            }
        }
        return QString::fromUtf8(bytes);
    }

    // The snippet of a match found at byte `lowered` of the lower-cased text, giving back only a
    // stretch of the text as written around it. The stretch grows until the window's cuts are what
    // they would be in the whole text, with the context that grapheme segmentation needs on either
    // side of the window, or until it holds all that the segmentation would ever look at (four bytes
    // per unit at most).
    static QString snippetAt(const Entry& entry, qsizetype lowered) {
        const qsizetype size = entry.lowered.size();
        const qsizetype match = characterStart(entry, lowered);
        constexpr qsizetype widest = 4 * (GraphemeText::maxReach + 2 * GraphemeText::context);
        for (qsizetype reach = 4096;; reach *= 4) {
            const qsizetype begin = characterStart(entry, std::max<qsizetype>(0, match - reach));
            const qsizetype end = characterEnd(entry, std::min(size, match + reach));
            QString text = writtenText(entry, begin, match);
            const qsizetype start = text.size();
            text.append(writtenText(entry, match, end));
            const auto [windowStart, windowEnd] = windowAround(text, start);
            const bool wholeBefore = begin == 0 || windowStart >= GraphemeText::context;
            const bool wholeAfter = end == size || windowEnd <= text.size() - GraphemeText::context;
            if ((wholeBefore && wholeAfter) || reach >= widest)
                return windowText(text, windowStart, windowEnd, begin > 0 || windowStart > 0,
                                  end < size || windowEnd < text.size());
        }
    }
};

// A scan asked for and not yet handed to the worker, with what its callers await.
struct MeetingSearchService::PendingScan {
    QString folder;
    QPromise<void> done;
};

MeetingSearchService::SearchLane::SearchLane()
    : m_newest(std::make_shared<std::atomic<quint64>>(0)) {}

MeetingSearchService::MeetingSearchService(QObject* parent)
    : QObject(parent)
    , m_index(std::make_shared<Index>())
    , m_worker(std::make_shared<SerialWorker>())
    , m_closed(std::make_shared<std::atomic<bool>>(false))
    , m_clock([] { return QDateTime::currentDateTime(); }) {}

MeetingSearchService::~MeetingSearchService() {
    m_closed->store(true);
    // Its callers end now, the promise cancelled with it.
    m_pendingScan.reset();
    // The worker's own destructor would wait on this thread for a scan in progress. Handed to its
    // last job instead, it goes when that job has run, on the worker's side.
    SerialWorker& worker = *m_worker;
    worker.run([keep = std::move(m_worker)] {});
}

void MeetingSearchService::setClock(std::function<QDateTime()> clock) {
    m_clock = std::move(clock);
}

QCoro::Task<> MeetingSearchService::buildIndex(QUrl folderURL) {
    const QString folder = QDir::cleanPath(folderURL.toLocalFile());
    // Handed over on the next turn of the event loop, so that the views that reload on one event (the
    // end of a meeting, another notes folder) are all answered by one read of the folder.
    if (!m_pendingScan || m_pendingScan->folder != folder) {
        startPendingScan();
        m_pendingScan = std::make_shared<PendingScan>();
        m_pendingScan->folder = folder;
        m_pendingScan->done.start();
        QTimer::singleShot(0, this, [this] { startPendingScan(); });
    }
    QFuture<void> done = m_pendingScan->done.future();
    co_await done;
}

void MeetingSearchService::startPendingScan() {
    std::shared_ptr<PendingScan> scan = std::exchange(m_pendingScan, nullptr);
    if (!scan)
        return;
    QFuture<bool> scanning =
        m_worker->run([index = m_index, folder = scan->folder] { return index->scan(folder); });
    finishScan(std::move(scan), std::move(scanning));
}

QCoro::Task<> MeetingSearchService::finishScan(std::shared_ptr<PendingScan> scan, QFuture<bool> scanning) {
    const QPointer<MeetingSearchService> self(this);
    const bool read = co_await scanning;
    // Told before the callers resume: a view that did not ask lists the new cache at once, while one
    // that asked is still loading and lists it when its call returns.
    if (self) {
        if (read)
            m_lastScanDate = m_clock();
        Q_EMIT indexChanged();
    }
    scan->done.finish();
}

QCoro::Task<std::optional<QList<MeetingResult>>> MeetingSearchService::search(QString query) {
    return search(std::move(query), m_lane);
}

QCoro::Task<std::optional<QList<MeetingResult>>> MeetingSearchService::search(QString query,
                                                                              const SearchLane& lane) {
    const QPointer<MeetingSearchService> self(this);
    const auto newest = lane.m_newest;
    const auto closed = m_closed;
    const quint64 generation = newest->fetch_add(1) + 1;
    const qsizetype removedBefore = m_removed.size();
    startPendingScan();
    QFuture<std::optional<QList<MeetingResult>>> searching = m_worker->run(
        [index = m_index, newest, closed, generation, query]() -> std::optional<QList<MeetingResult>> {
            const auto overtaken = [&] { return closed->load() || newest->load() != generation; };
            if (overtaken())
                return std::nullopt;
            return index->search(query, overtaken);
        });
    std::optional<QList<MeetingResult>> results = co_await searching;
    if (!self || newest->load() != generation)
        co_return std::nullopt;
    if (results) {
        const QList<QUrl> removedSince = self->m_removed.mid(removedBefore);
        results->removeIf([&](const MeetingResult& result) { return removedSince.contains(result.url); });
    }
    co_return results;
}

void MeetingSearchService::removeMeeting(const QUrl& url) {
    startPendingScan();
    m_worker->run([index = m_index, url] {
        std::erase_if(index->entries, [&](const Index::Entry& entry) { return entry.url == url; });
    });
    m_removed.append(url);
    Q_EMIT meetingRemoved(url);
}

QCoro::Task<MeetingSearchService::CacheSize> MeetingSearchService::cacheSize() {
    startPendingScan();
    QFuture<CacheSize> measuring = m_worker->run([index = m_index] {
        CacheSize size;
        for (const Index::Entry& entry : index->entries) {
            ++size.files;
            size.bytes += entry.lowered.size() + qsizetype(entry.capitals.size() * sizeof(quint64)) +
                          qsizetype(entry.changes.size() * sizeof(Index::CaseChange));
        }
        return size;
    });
    const CacheSize size = co_await measuring;
    co_return size;
}

void MeetingSearchService::runInTurn(std::function<void()> job) {
    startPendingScan();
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
    return frontMatterValueIn(key, content, frontMatterClose(content));
}

QString MeetingSearchService::preview(const QString& content) {
    return *previewIn(content, frontMatterClose(content), true);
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
