// The library's text helpers, pure functions: front-matter values, previews, snippets and the date
// text, counted in user-perceived characters.
#include "TestRunner.h"

#include "library/GraphemeText.h"
#include "library/MeetingSearchService.h"

#include <QLocale>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace nuvra;

// Lets the optional travel through the test data columns as a meta type. The macro specialises a
// template in the global namespace, so it has to stand outside any namespace and ahead of the
// first addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// n user-perceived characters, each a woman-technologist emoji of five UTF-16 units.
QString emojis(int n) {
    // emojis(150) is 750 units long but only 150 characters, so a helper that counted units, or
    // code points at three for each emoji, would cut far too early and split one in the middle.
    return QString(QStringLiteral("\U0001F469\u200D\U0001F4BB")).repeated(n);
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// for each row and makes one comparison against the helper.
class MeetingTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsFrontMatterValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("content");
        QTest::addColumn<std::optional<QString>>("value");
        // Stands for "the key has no value to read", which the helper keeps apart from a value
        // that is there but empty.
        const std::optional<QString> none;
        QTest::newRow("plain") << QStringLiteral("title")
                               << QStringLiteral("---\ntitle: Weekly sync\n---\nBody")
                               << std::optional<QString>(QStringLiteral("Weekly sync"));
        // A line that looks like front matter does not count without an opening fence above it.
        QTest::newRow("no block") << QStringLiteral("title") << QStringLiteral("title: Weekly sync\n")
                                  << none;
        // The block has to be closed before anything in it counts, even a line that is well
        // formed.
        QTest::newRow("unclosed block")
            << QStringLiteral("title") << QStringLiteral("---\ntitle: Weekly sync\nBody") << none;
        // The opening fence must be a line of its own; text stuck to it neither opens a block nor
        // gives a value.
        QTest::newRow("key on the opening fence")
            << QStringLiteral("title") << QStringLiteral("---title: Weekly sync\n---\n") << none;
        // The line is split at the first colon and space only, so "Q3: plan" keeps its own colon.
        QTest::newRow("value with colon and space")
            << QStringLiteral("title") << QStringLiteral("---\ntitle: Q3: plan\n---\n")
            << std::optional<QString>(QStringLiteral("Q3: plan"));
        // The optional must hold a value here. QString compares a null and an empty string as
        // equal, so the row does not tell those two apart.
        QTest::newRow("empty value") << QStringLiteral("duration") << QStringLiteral("---\nduration: \n---\n")
                                     << std::optional<QString>(QString());
        // The separator is a colon followed by a space: "duration:05:00" has two colons and
        // neither will do.
        QTest::newRow("no space after the colon")
            << QStringLiteral("duration") << QStringLiteral("---\nduration:05:00\n---\n") << none;
        // Blanks around the key and around the value go, tabs included, while the quotes count as
        // part of the value.
        QTest::newRow("spaces and quotes kept inside")
            << QStringLiteral("title") << QStringLiteral("---\n\t title \t:  \"Q3\" \n---\n")
            << std::optional<QString>(QStringLiteral("\"Q3\""));
        QTest::newRow("first line wins")
            << QStringLiteral("title") << QStringLiteral("---\ntitle: One\ntitle: Two\n---\n")
            << std::optional<QString>(QStringLiteral("One"));
        QTest::newRow("after the block")
            << QStringLiteral("title") << QStringLiteral("---\ntype: x\n---\ntitle: Late\n") << none;
        QTest::newRow("case matters")
            << QStringLiteral("title") << QStringLiteral("---\nTitle: Big\n---\n") << none;
        QTest::newRow("too short") << QStringLiteral("a") << QStringLiteral("---\n") << none;
        // Lines end at the line feed alone. The fences are still recognised with a carriage return
        // behind them, but the value keeps its own as a last character.
        QTest::newRow("carriage return stays")
            << QStringLiteral("duration") << QStringLiteral("---\r\nduration: 05:00\r\n---\r\n")
            << std::optional<QString>(QStringLiteral("05:00\r"));
    }
    void readsFrontMatterValues() {
        QFETCH(QString, key);
        QFETCH(QString, content);
        QFETCH(std::optional<QString>, value);
        QCOMPARE(MeetingSearchService::frontMatterValue(key, content), value);
    }

    void previewsTheBody_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        const QString hundredFifty = QString(QLatin1Char('x')).repeated(150);
        // Blank lines, headings and the line wrapped in underscores are passed over, and the first
        // three lines left are trimmed and joined by spaces, so "four" is no longer taken.
        QTest::newRow("after the front matter")
            << QStringLiteral(
                   "---\ntitle: T\n---\n\n## Transcript\n\n  one  \n_note_\ntwo\n# Heading\nthree\nfour\n")
            << QStringLiteral("one two three");
        QTest::newRow("no front matter")
            << QStringLiteral("\n# Title\nFirst line\n") << QStringLiteral("First line");
        // Without a closing fence nothing is skipped as front matter, and the fence itself counts
        // as the first of the three lines.
        QTest::newRow("unclosed block keeps its fence")
            << QStringLiteral("---\ntitle: T\nBody") << QStringLiteral("--- title: T Body");
        QTest::newRow("only headings and notes")
            << QStringLiteral("---\nx: y\n---\n## Transcript\n\n_No transcript recorded._\n")
            << QStringLiteral("Empty transcript");
        QTest::newRow("empty") << QString() << QStringLiteral("Empty transcript");
        QTest::newRow("150 characters") << hundredFifty << hundredFifty;
        // The dots come on top of the limit: 151 characters become 150 and three dots, while
        // exactly 150 stay as they are.
        QTest::newRow("151 characters")
            << hundredFifty + QLatin1Char('y') << hundredFifty + QStringLiteral("...");
        QTest::newRow("150 emoji") << emojis(150) << emojis(150);
        QTest::newRow("151 emoji") << emojis(151) << emojis(150) + QStringLiteral("...");
    }
    void previewsTheBody() {
        QFETCH(QString, content);
        QFETCH(QString, preview);
        QCOMPARE(MeetingSearchService::preview(content), preview);
    }

    void cutsSnippetsAroundTheMatch_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("snippet");
        const QString a80 = QString(QLatin1Char('a')).repeated(80);
        // The 120 characters after the cut point are counted from the start of the match: the five
        // of "match" and these 115.
        const QString b115 = QString(QLatin1Char('b')).repeated(115);
        QTest::newRow("80 before, 120 after")
            << a80 + QStringLiteral("match") + b115 << QStringLiteral("match")
            << a80 + QStringLiteral("match") + b115;
        // One character too many in front: the "z" goes and dots take its place, at that end only.
        QTest::newRow("81 before") << QLatin1Char('z') + a80 + QStringLiteral("match")
                                   << QStringLiteral("match")
                                   << QStringLiteral("...") + a80 + QStringLiteral("match");
        QTest::newRow("121 after") << QStringLiteral("match") + b115 + QLatin1Char('z')
                                   << QStringLiteral("match")
                                   << QStringLiteral("match") + b115 + QStringLiteral("...");
        // The search ignores case, but the snippet shows the text as it is stored.
        QTest::newRow("capitals kept") << QStringLiteral("The BUDGET is set.") << QStringLiteral("budget")
                                       << QStringLiteral("The BUDGET is set.");
        QTest::newRow("line breaks to spaces, ends trimmed")
            << QStringLiteral("  first\nsecond\n") << QStringLiteral("second")
            << QStringLiteral("first second");
        // "İ" lower-cases to two units: the window still sits on the match in the text as stored.
        QTest::newRow("after a letter that grows when lower-cased")
            << QString(QChar(0x130)).repeated(100) + QStringLiteral("target") << QStringLiteral("target")
            << QStringLiteral("...") + QString(QChar(0x130)).repeated(80) + QStringLiteral("target");
        // One emoji too many on each side, 81 for 80 and 116 for 115, so both cuts fall between
        // emoji and both ends get dots.
        QTest::newRow("emoji at both cuts")
            << emojis(81) + QStringLiteral("match") + emojis(116) << QStringLiteral("match")
            << QStringLiteral("...") + emojis(80) + QStringLiteral("match") + emojis(115) +
                   QStringLiteral("...");
        // The query occurs nowhere, so the heading is skipped as in any preview.
        QTest::newRow("no match gives the preview")
            << QStringLiteral("# H\nSome text") << QStringLiteral("zzz") << QStringLiteral("Some text");
    }
    void cutsSnippetsAroundTheMatch() {
        QFETCH(QString, content);
        QFETCH(QString, query);
        QFETCH(QString, snippet);
        QCOMPARE(MeetingSearchService::snippet(content, query), snippet);
    }

    // Cuts are counted on a bounded stretch around the position; in one long line, where the stretch
    // begins and ends in the middle of the text, they must still fall where the whole text puts them.
    void countsGraphemesAsTheWholeTextDoes_data() {
        QTest::addColumn<QString>("piece");
        QTest::newRow("emoji with skin tones") << QStringLiteral("\U0001F44D\U0001F3FD");
        QTest::newRow("family of four")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        QTest::newRow("stacked accents") << QStringLiteral("e\u0301\u0323a");
        QTest::newRow("Hangul jamo") << QStringLiteral("\u1100\u1161\u11A8");
        // A carriage return with its line feed is one character, a lone one is a character too:
        // seven units make six characters.
        QTest::newRow("carriage returns") << QStringLiteral("ab\r\ncd\r");
        // Flag halves pair up from the start of their run, so in a run of nothing but flags the
        // pairing depends on text far away. The letters keep each run to a single pair.
        QTest::newRow("flag between letters") << QStringLiteral("x\U0001F1E9\U0001F1EAy");
    }
    void countsGraphemesAsTheWholeTextDoes() {
        QFETCH(QString, piece);
        // Whole copies only, so the text never ends inside a piece: the family has 11 units, which
        // gives 27272 copies and 299992 units.
        const QString text = piece.repeated(300000 / piece.size());
        // The finder starts at 0 and reports only what comes after it, so the first boundary is
        // put in by hand. After the loop, boundaries[k] is the unit offset with k characters
        // before it.
        QList<qsizetype> boundaries{0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary())
            boundaries.append(next);
        // The index of the end of the text, which is also the number of characters in it.
        const qsizetype last = boundaries.size() - 1;
        // The positions reach both ends: from 3 the 80 steps back stop at 0, and from last - 100
        // the 120 steps forward stop at the end of the text. The others lie far enough inside for
        // the full count both ways.
        for (const qsizetype k :
             {qsizetype(3), qsizetype(90), last / 3, last / 2 + 1, last - 100, last - 2}) {
            const qsizetype at = boundaries[k];
            QCOMPARE(GraphemeText::forward(text, at, 120),
                     k + 120 <= last ? boundaries[k + 120] : text.size());
            QCOMPARE(GraphemeText::backward(text, at, 80), k >= 80 ? boundaries[k - 80] : 0);
            // One unit before the next boundary is the last unit of character k, and from there
            // the helper must come back to its start. The condition keeps k + 1 inside the list.
            if (k < last)
                QCOMPARE(GraphemeText::boundaryAtOrBefore(text, boundaries[k + 1] - 1), at);
        }
    }

    void trimsHorizontalWhitespaceOnly() {
        // No-break, em and ideographic spaces go as well as plain blanks and tabs, and the space
        // between the letters stays.
        QCOMPARE(MeetingSearchService::trimmedWhitespace(QStringLiteral(" \t\u00A0\u2003x y\u3000 ")),
                 QStringLiteral("x y"));
        // Line feeds and carriage returns are not horizontal, so they stay even at the very ends.
        QCOMPARE(MeetingSearchService::trimmedWhitespace(QStringLiteral("\nx\r")), QStringLiteral("\nx\r"));
    }

    void datesByTheFileName() {
        // The date and the time of day are read from the front of the name; the rest, here with a
        // number, does not disturb them.
        QCOMPARE(MeetingSearchService::dateFromFilename(QStringLiteral("2025-03-04_091500_meeting_2.md")),
                 std::optional<QDateTime>(QDateTime(QDate(2025, 3, 4), QTime(9, 15))));
        QCOMPARE(MeetingSearchService::dateFromFilename(QStringLiteral("notes.md")), std::nullopt);

        MeetingResult result;
        // With neither date nor title set, both texts fall back to the file name.
        result.filename = QStringLiteral("notes.md");
        QCOMPARE(result.formattedDate(), QStringLiteral("notes.md"));
        QCOMPARE(result.headline(), QStringLiteral("notes.md"));
        result.date = QDateTime(QDate(2025, 3, 4), QTime(9, 15));
        // A default-constructed QLocale takes on the current default, so this keeps it for putting
        // back.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString text = result.formattedDate();
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the tests that follow in the US locale.
        QLocale::setDefault(previous);
        // The space before "AM" is a narrow one in newer locale data.
        QCOMPARE(text.simplified(), QStringLiteral("Mar 4, 2025, 9:15 AM"));
        result.title = QStringLiteral("Standup");
        QCOMPARE(result.headline(), QStringLiteral("Standup"));
    }
};

NUVRA_TEST(MeetingTextTest)
#include "MeetingTextTest.moc"
