// A note of the user's vault as the context engine reads it: any bytes a file may hold, front matter
// or not, UTF-8 or not. The excerpt stays within its length, and the keywords drawn from it obey
// the rules the scoring relies on.
#include "FuzzInput.h"

#include "engine/ContextEngine.h"

#include <QSet>
#include <QTextBoundaryFinder>

using namespace nuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString excerpt = ContextEngine::excerptOfContents(fuzz::bytes(data, size));
    fuzz::require(excerpt.size() <= qsizetype(size) + 3, "an excerpt is no longer than its note");
    // The cut counts what a reader sees as one character (a grapheme: a letter with its marks, or a
    // CRLF), so that is what is counted here.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, excerpt);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    fuzz::require(count <= ContextEngine::maxExcerptCharacters + 3, "an excerpt is cut at its length");

    const QString text = fuzz::text(data, size);
    const QString body = excerpt.endsWith(QLatin1String("...")) ? excerpt.chopped(3) : excerpt;
    fuzz::require(excerpt.isEmpty() || text.contains(body), "an excerpt is the note's own text");

    // The words of the note's text: the engine matches a transcript's keywords against them.
    const QStringList words = ContextEngine::words(text);
    qsizetype wordUnits = 0;
    for (const QString& word : words) {
        fuzz::require(!word.isEmpty(), "a word is never empty");
        wordUnits += word.size();
    }
    // Lower-casing may lengthen a letter (U+0130 becomes two code units), never more than threefold.
    fuzz::require(wordUnits <= 3 * text.size(), "the words hold no more than the text");

    const QStringList tokens = ContextEngine::tokens(text);
    fuzz::require(tokens.size() <= ContextEngine::maxTokens, "at most maxTokens keywords");
    const QSet<QString> distinct(tokens.cbegin(), tokens.cend());
    fuzz::require(distinct.size() == tokens.size(), "each keyword once");
    for (const QString& token : tokens) {
        fuzz::require(ContextEngine::characterCount(token) >= 3, "a keyword has three characters or more");
        fuzz::require(!ContextEngine::isStopWord(token), "a keyword is not a common word");
        fuzz::require(words.contains(token), "a keyword is one of the text's words");
    }
    const int score = ContextEngine::keywordScore(text.toLower(), excerpt.toLower(), tokens);
    fuzz::require(score >= 0 && score <= 4 * tokens.size(), "a score counts each keyword at most four");
    return 0;
}
