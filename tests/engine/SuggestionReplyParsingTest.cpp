/*
 * Tests how SuggestionEngine::parseSuggestions turns a model's reply into suggestions. The table
 * of replies comes from addReplyRows, and describe() flattens each result into the same spelling
 * the table uses. What differs from one run to the next, the ids and creation times, gets a test
 * of its own.
 */
#include "SuggestionReplyRows.h"
#include "TestRunner.h"

#include "engine/SuggestionEngine.h"

#include <QTest>
#include <QThread>

using namespace nuvra;

namespace {

// A suggestion as the tests spell it: "category|text|confidence|trigger context".
QStringList describe(const QList<Suggestion>& suggestions) {
    // QString::number drops needless zeros, so a confidence of 1.0 reads "1" and the rows have to
    // spell it that way.
    QStringList lines;
    for (const Suggestion& suggestion : suggestions)
        lines.append(rawValue(suggestion.category) + u'|' + suggestion.text + u'|' +
                     QString::number(suggestion.confidence) + u'|' + suggestion.triggerContext);
    return lines;
}

} // namespace

class SuggestionReplyParsingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() { addReplyRows(); }
    void parse() {
        QFETCH(QString, reply);
        QTEST(describe(SuggestionEngine::parseSuggestions(reply)), "expected");
    }

    void suggestionsAreNewEachTime() {
        const QString reply =
            QStringLiteral(R"({"suggestions": [{"category": "fact", "text": "F", "confidence": 0.9}]})");
        const Date before = Date::now();
        // The loop below reads this with value(0), which gives a default suggestion for an empty
        // list, so a failed parse gets as far as the size checks.
        const QList<Suggestion> first = SuggestionEngine::parseSuggestions(reply);
        // Creation times are whole milliseconds: let the clock move on.
        while (Date::now() <= first.value(0).createdAt)
            QThread::yieldCurrentThread();
        const QList<Suggestion> second = SuggestionEngine::parseSuggestions(reply);
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
        QVERIFY(!first[0].id.isNull());
        QVERIFY(first[0].id != second[0].id);
        QVERIFY(first[0].createdAt >= before);
        QVERIFY(second[0].createdAt > first[0].createdAt);
        QVERIFY(!first[0].isArchived);
    }
};

NUVRA_TEST(SuggestionReplyParsingTest)
#include "SuggestionReplyParsingTest.moc"
