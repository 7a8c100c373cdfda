/*
 * Checks how a JSON value becomes a Suggestion: what is accepted, what stands in for absent keys,
 * and what is made anew for each build. A known category and a text, both strings, are required.
 * Confidence and trigger_context are optional and fall back to a default when they are absent or
 * of the wrong type. Accepted and refused inputs share one table, with a flag that tells the test
 * whether to look at the fields.
 */
#include "TestRunner.h"

#include "core/Suggestion.h"

#include <QTest>

using namespace nuvra;

class SuggestionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromDictionary_data() {
        QTest::addColumn<QByteArray>("dictionary");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<SuggestionCategory>("category");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("triggerContext");

        // The values must be streamed in the order of the addColumn calls above, as Qt Test
        // matches them to columns by position.
        const auto accepted = [](const char* name, const char* dictionary, SuggestionCategory category,
                                 const char* text, double confidence, const char* triggerContext) {
            QTest::newRow(name) << QByteArray(dictionary) << true << category << QString::fromUtf8(text)
                                << confidence << QString::fromUtf8(triggerContext);
        };
        // A row needs a value for each column, so the ones after false only fill it up; the test
        // returns before it reads them.
        const auto refused = [](const char* name, const char* dictionary) {
            QTest::newRow(name) << QByteArray(dictionary) << false << SuggestionCategory::question
                                << QString() << 0.0 << QString();
        };
        using enum SuggestionCategory;
        accepted("defaults", R"({"category":"question","text":"Who owns it?"})", question, "Who owns it?",
                 0.5, "");
        accepted("every key",
                 R"({"category":"fact","text":"Budget 5k","confidence":0.9,"trigger_context":"five"})", fact,
                 "Budget 5k", 0.9, "five");
        accepted("connection", R"({"category":"connection","text":"See notes"})", connection, "See notes",
                 0.5, "");
        // An empty string still counts as text; a missing text or one that is a number is refused
        // further down.
        accepted("empty text", R"({"category":"fact","text":""})", fact, "", 0.5, "");
        // Numbers outside 0 to 1 are clamped rather than refused: 1.7 becomes 1, and -0.2 in the
        // next row becomes 0.
        accepted("confidence above 1", R"({"category":"fact","text":"t","confidence":1.7})", fact, "t", 1,
                 "");
        accepted("confidence below 0", R"({"category":"fact","text":"t","confidence":-0.2})", fact, "t", 0,
                 "");
        accepted("confidence 0", R"({"category":"fact","text":"t","confidence":0})", fact, "t", 0, "");
        accepted("confidence 1", R"({"category":"fact","text":"t","confidence":1})", fact, "t", 1, "");
        // The text is not converted to 0.9; a confidence of the wrong type gives the same 0.5 as a
        // missing one.
        accepted("confidence as text", R"({"category":"fact","text":"t","confidence":"0.9"})", fact, "t", 0.5,
                 "");
        accepted("trigger context as number", R"({"category":"fact","text":"t","trigger_context":3})", fact,
                 "t", 0.5, "");
        accepted("camel-case trigger key ignored", R"({"category":"fact","text":"t","triggerContext":"q"})",
                 fact, "t", 0.5, "");
        refused("empty object", "{}");
        refused("not an object", R"(["question","text"])");
        refused("capitalised category", R"({"category":"Question","text":"t"})");
        refused("unknown category", R"({"category":"idea","text":"t"})");
        refused("category as number", R"({"category":1,"text":"t"})");
        refused("no category", R"({"text":"t"})");
        refused("no text", R"({"category":"fact"})");
        refused("text as number", R"({"category":"fact","text":42})");
    }
    void fromDictionary() {
        QFETCH(QByteArray, dictionary);
        QFETCH(bool, accepted);

        // Read before the build, so that createdAt can be held between two readings of the clock.
        const Date before = Date::now();
        const std::optional<Suggestion> suggestion =
            Suggestion::fromDictionary(Json::parse(dictionary.toStdString()));
        QCOMPARE(suggestion.has_value(), accepted);
        // A refused row has passed at this point, and its empty optional must not be dereferenced
        // below.
        if (!accepted)
            return;
        // QTEST compares with the column of that name in the current row, so these need no QFETCH.
        QTEST(suggestion->category, "category");
        QTEST(suggestion->text, "text");
        QTEST(suggestion->confidence, "confidence");
        QTEST(suggestion->triggerContext, "triggerContext");
        QVERIFY(!suggestion->id.isNull());
        QVERIFY(!suggestion->isArchived);
        QVERIFY(suggestion->createdAt >= before && suggestion->createdAt <= Date::now());
    }

    // Even the same JSON gives a new id each time, and comparing whole suggestions tells the two
    // apart as well.
    void eachBuildHasItsOwnId() {
        const Json dictionary = Json::parse(R"({"category":"question","text":"Why?"})");
        const std::optional<Suggestion> first = Suggestion::fromDictionary(dictionary);
        const std::optional<Suggestion> second = Suggestion::fromDictionary(dictionary);
        QVERIFY(first && second);
        QVERIFY(first->id != second->id);
        QVERIFY(*first != *second);
    }
};

NUVRA_TEST(SuggestionTest)
#include "SuggestionTest.moc"
