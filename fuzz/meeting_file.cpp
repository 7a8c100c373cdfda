// A meeting file of the vault as the meeting library reads it, and a query typed into the search
// sheet: any text a file may hold, front matter or not. The front-matter value is the file's own
// text on one line, the preview and the snippet stay on one line and within their length, and a
// snippet is the stored text around the match, cut between characters.
#include "FuzzInput.h"

#include "library/MeetingSearchService.h"

#include <QTextBoundaryFinder>

using namespace nuvra;

namespace {

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    return count;
}

// Decoding replaces broken UTF-8, so a surrogate without its pair can only come from a bad cut.
bool pairsSurrogates(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (text[i].isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

QString withoutDots(QString text) {
    if (text.startsWith(QLatin1String("...")))
        text.remove(0, 3);
    if (text.endsWith(QLatin1String("...")))
        text.chop(3);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte says how many of the next bytes are the query; the rest is the file.
    const size_t queryLength = std::min<size_t>(data[0] % 24, size - 1);
    const QString query = fuzz::text(data + 1, queryLength);
    const QString content = fuzz::text(data + 1 + queryLength, size - 1 - queryLength);

    for (const QString& key : {QStringLiteral("title"), QStringLiteral("duration"), query}) {
        const std::optional<QString> value = MeetingSearchService::frontMatterValue(key, content);
        if (!value)
            continue;
        fuzz::require(!value->contains(u'\n'), "a front-matter value is on one line");
        fuzz::require(content.contains(*value), "a front-matter value is the file's own text");
    }

    const QString preview = MeetingSearchService::preview(content);
    fuzz::require(!preview.isEmpty(), "a preview is never empty");
    fuzz::require(!preview.contains(u'\n'), "a preview is on one line");
    fuzz::require(graphemeCount(preview) <= 150 + 3, "a preview is cut at 150 characters");
    fuzz::require(pairsSurrogates(preview), "a preview is cut between characters");

    const QString lowered = query.toLower();
    const QString snippet = MeetingSearchService::snippet(content, lowered);
    fuzz::require(!snippet.contains(u'\n'), "a snippet is on one line");
    fuzz::require(pairsSurrogates(snippet), "a snippet is cut between characters");
    if (!lowered.isEmpty() && content.toLower().contains(lowered)) {
        QString flat = content;
        flat.replace(u'\n', u' ');
        fuzz::require(snippet.size() <= content.size() + 6, "a snippet is no longer than its file");
        fuzz::require(flat.contains(withoutDots(snippet)), "a snippet is the file's own text");
    } else {
        fuzz::require(snippet == preview, "without a match the snippet is the preview");
    }

    (void)MeetingSearchService::dateFromFilename(query);
    return 0;
}
