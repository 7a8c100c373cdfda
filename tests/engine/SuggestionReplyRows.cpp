/*
 * Supplies the table of model replies and the suggestions each must produce. It has to be called
 * from a test's `_data` function, because Qt Test adds columns and rows to the table of the test
 * being prepared. The rows go from finding the object in the reply, through well-formed lists, to
 * lists with faulty items that are still partly usable. An empty expected list means that the
 * reply yields nothing.
 */
#include "SuggestionReplyRows.h"

#include <QStringList>
#include <QTest>

// Columns: the reply text and its suggestions, each as "category|text|confidence|trigger context".
void addReplyRows() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("expected");

    // The replies are decoded as UTF-8, which the row with non-ASCII text depends on.
    const auto row = [](const char* name, const char* reply, QStringList expected) {
        QTest::newRow(name) << QString::fromUtf8(reply) << expected;
    };

    // The object cut out of the reply.
    row("no brace", "I have no suggestions right now.", {});
    row("no closing brace", R"(Here: {"suggestions": [)", {});
    row("no opening brace", R"("suggestions": []})", {});
    // Both braces are present but in the wrong order, so finding one of each is not enough to cut
    // out an object.
    row("closing brace before the opening one", "} nothing here {", {});
    row("empty reply", "", {});
    row("prose around one object",
        "Here are my suggestions. {\"suggestions\": [{\"category\": \"fact\", \"text\": \"Budget is 20k\", "
        "\"confidence\": 0.9}]} Let me know if you need more.",
        {"fact|Budget is 20k|0.9|"});
    row("code fence",
        "```json\n{\"suggestions\": [{\"category\": \"question\", \"text\": \"Who signs off?\", "
        "\"confidence\": 0.7, \"trigger_context\": \"needs another 20k\"}]}\n```",
        {"question|Who signs off?|0.7|needs another 20k"});
    // From the first "{" to the last "}" this takes in both objects and the word between them,
    // which is not valid JSON.
    row("two objects", R"({"suggestions": []} and {"suggestions": []})", {});

    // The strict reading.
    row("every category in order",
        R"({"suggestions": [{"category": "question", "text": "Q", "confidence": 0.5},
                {"category": "fact", "text": "F", "confidence": 1},
                {"category": "connection", "text": "C", "confidence": 0}]})",
        {"question|Q|0.5|", "fact|F|1|", "connection|C|0|"});
    row("empty list", R"({"suggestions": []})", {});
    row("unknown category dropped, others kept",
        R"({"suggestions": [{"category": "idea", "text": "I", "confidence": 0.5},
                {"category": "fact", "text": "F", "confidence": 0.4}]})",
        {"fact|F|0.4|"});
    // Category names are matched by exact case, so "Question" is as unknown as "idea" above.
    row("capitalised category dropped",
        R"({"suggestions": [{"category": "Question", "text": "Q", "confidence": 0.5},
                {"category": "fact", "text": "F", "confidence": 0.4}]})",
        {"fact|F|0.4|"});
    // Values outside the range are moved to its nearest end and the suggestion is kept: 1.7
    // becomes 1 and -0.2 becomes 0.
    row("confidence clamped",
        R"({"suggestions": [{"category": "fact", "text": "high", "confidence": 1.7},
                {"category": "fact", "text": "low", "confidence": -0.2}]})",
        {"fact|high|1|", "fact|low|0|"});
    // Null reads the same as a missing member: the last field is empty.
    row("null trigger context",
        R"({"suggestions": [{"category": "fact", "text": "F", "confidence": 0.3, "trigger_context": null}]})",
        {"fact|F|0.3|"});
    row("text kept as written",
        R"({"suggestions": [{"category": "fact", "text": "  spaced  ", "confidence": 0.3}]})",
        {"fact|  spaced  |0.3|"});
    row("other members ignored",
        R"({"model": "x", "suggestions": [{"category": "fact", "text": "F", "confidence": 0.3, "source": 1}]})",
        {"fact|F|0.3|"});
    // Stopping at the first "}" would cut the reply off inside "use {x}", and the trigger context
    // is itself a lone brace.
    row("braces inside strings",
        R"({"suggestions": [{"category": "fact", "text": "use {x}", "confidence": 0.3, "trigger_context": "}"}]})",
        {"fact|use {x}|0.3|}"});
    row("non-ASCII text",
        R"({"suggestions": [{"category": "fact", "text": "Grüße — 5 €", "confidence": 0.3}]})",
        {"fact|Grüße — 5 €|0.3|"});

    // The loose reading, after the strict one fails.
    row("missing confidence reads 0.5",
        R"({"suggestions": [{"category": "fact", "text": "F"},
                {"category": "question", "text": "Q", "confidence": 0.8}]})",
        {"fact|F|0.5|", "question|Q|0.8|"});
    // A number in quotes is not read as one: the result is the default 0.5, not 0.9.
    row("confidence as text reads 0.5",
        R"({"suggestions": [{"category": "fact", "text": "F", "confidence": "0.9"}]})", {"fact|F|0.5|"});
    // Text has no default, so the item is dropped while its neighbour stays.
    row("item without text skipped",
        R"({"suggestions": [{"category": "fact", "confidence": 0.2},
                {"category": "question", "text": "Q", "confidence": 0.8}]})",
        {"question|Q|0.8|"});
    // A trigger context of the wrong type is left empty, and the item keeps its own confidence of
    // 0.2.
    row("trigger context as number",
        R"({"suggestions": [{"category": "fact", "text": "F", "confidence": 0.2, "trigger_context": 7}]})",
        {"fact|F|0.2|"});
    // The missing confidences are what bring on the loose reading here.
    row("capitalised category dropped loosely too",
        R"({"suggestions": [{"category": "Question", "text": "Q"}, {"category": "fact", "text": "F"}]})",
        {"fact|F|0.5|"});
    // The first item lacks a confidence, which sends the whole reply to the loose reading; there
    // the second item's 1.7 must still come out as 1.
    row("loose reading keeps confidence within 0...1",
        R"({"suggestions": [{"category": "fact", "text": "F"},
            {"category": "question", "text": "Q", "confidence": 1.7}]})",
        {"fact|F|0.5|", "question|Q|1|"});
    // An element that is not an object loses the whole list, even the valid item before it,
    // whereas an object without text loses only itself.
    row("non-object element",
        R"({"suggestions": [{"category": "fact", "text": "F", "confidence": 0.2}, "more"]})", {});
    row("suggestions not an array", R"({"suggestions": {"category": "fact", "text": "F"}})", {});
    row("no suggestions member", R"({"ideas": []})", {});
    // The comma after "F" is followed by "]" and the item is not closed, so the text fails as JSON
    // before either reading can look at its items.
    row("invalid JSON", R"({"suggestions": [{"category": "fact", "text": "F",]})", {});
}
