/*
 * Pins the exact wording and layout of the prompts that SuggestionEngine builds. The static
 * builders are called directly, so no provider or event loop is involved. Whole prompts are
 * compared with golden files, while smaller tests put the expected text together from the shared
 * constants to show which part went wrong. Those constants feed both kinds of test, so changing
 * one of them also means updating the golden files that contain it.
 */
#include "TestRunner.h"

#include "engine/SuggestionEngine.h"

#include <QFile>
#include <QTest>

using namespace nuvra;

namespace {

// Golden files end with the line feed editors add; the prompts themselves do not.
QString golden(const QString& name) {
    // NUVRA_SOURCE_DIR has to be a string literal, because it is joined with the path at compile
    // time.
    QFile file(QStringLiteral(NUVRA_SOURCE_DIR "/tests/engine/golden/") + name);
    // Opened without QIODevice::Text, so line ends are compared as stored: a golden file saved
    // with "\r\n" would not match on any platform that keeps them. A file that cannot be opened
    // ends the whole test program, since this helper has no way to fail a single test.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Cannot open the golden file %s", qPrintable(file.fileName()));
    QString text = QString::fromUtf8(file.readAll());
    // Takes off one line feed at most: "a\n\n" becomes "a\n", so a prompt that gained a line feed
    // at its end would still differ from its file.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// One meeting in progress, the same in every test.
const QString transcript = QStringLiteral("You: Let's review the Q3 budget for the Atlas launch.\n"
                                          "Speaker 2: Marketing needs another 20k before September.");
const QString calendarContext = QStringLiteral("Meeting: Atlas launch sync\n"
                                               "Attendees: Dana Kim, Lee Park\n"
                                               "Notes: Bring the revised budget");
const QString vaultContext =
    QStringLiteral("### atlas launch plan\nLaunch is set for 1 October; budget owner is Dana.");
const QString userContext = QStringLiteral("I am the product lead for Atlas.");

// The texts are spelled out again in the "suggestions only" row below, so the two have to change
// together.
QList<Suggestion> earlierSuggestions() {
    Suggestion archived =
        Suggestion::create(SuggestionCategory::fact, QStringLiteral("Q3 budget is under review"), 0.8);
    // Sits between two active suggestions, so the expected list shows both that archived ones are
    // included and that they keep their place.
    archived.isArchived = true;
    return {
        Suggestion::create(SuggestionCategory::question, QStringLiteral("Who approves the extra 20k?"), 0.9),
        archived,
        Suggestion::create(SuggestionCategory::connection,
                           QStringLiteral("The launch plan names Dana as budget owner"), 0.6)};
}

// Ends the prompt with no line feed after it, whichever sections come before.
const QString closingLine =
    QStringLiteral("Generate new suggestions based on the above. Respond ONLY with JSON.");

} // namespace

class SuggestionPromptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only 0 and 2 have lines of their own; 1 and the values outside 0 to 2 all give the concise
    // one.
    void verbosityLine_data() {
        QTest::addColumn<qint64>("verbosity");
        QTest::addColumn<QString>("line");
        const QString terse =
            QStringLiteral("Be extremely concise \u2014 each suggestion must be under 8 words. "
                           "Use shorthand. Think sticky-note brevity.");
        const QString concise = QStringLiteral("Be concise \u2014 each suggestion should be 1 sentence max.");
        const QString detailed = QStringLiteral(
            "Be detailed \u2014 each suggestion should be 2-3 sentences with full context and reasoning.");
        // The casts matter: Qt Test checks that a value has exactly its column's type, and a plain
        // 0 would be an int.
        QTest::newRow("0 terse") << qint64(0) << terse;
        QTest::newRow("1 concise") << qint64(1) << concise;
        QTest::newRow("2 detailed") << qint64(2) << detailed;
        QTest::newRow("3 concise") << qint64(3) << concise;
        QTest::newRow("5 concise") << qint64(5) << concise;
        // A negative value falls back as well, rather than being treated as 0.
        QTest::newRow("-1 concise") << qint64(-1) << concise;
    }
    void verbosityLine() {
        QFETCH(qint64, verbosity);
        QTEST(SuggestionEngine::verbosityLine(verbosity), "line");
    }

    // Between them the rows cover the verbosities 0, 1 and 2, so each of the three lines also
    // appears inside a full prompt.
    void systemPromptMatchesGolden_data() {
        QTest::addColumn<MeetingTemplate>("meetingTemplate");
        QTest::addColumn<qint64>("verbosity");
        QTest::addColumn<QString>("goldenFile");
        // The file name may be a plain literal, as Qt Test converts it to the QString that the
        // column asks for.
        QTest::newRow("general") << MeetingTemplate::general << qint64(1) << "system-general.txt";
        // Shares its file with the row above, because 5 falls back to the same line as 1.
        QTest::newRow("general, verbosity 5")
            << MeetingTemplate::general << qint64(5) << "system-general.txt";
        QTest::newRow("oneOnOne") << MeetingTemplate::oneOnOne << qint64(1) << "system-oneOnOne.txt";
        QTest::newRow("standup, terse") << MeetingTemplate::standup << qint64(0) << "system-standup.txt";
        QTest::newRow("brainstorm, detailed")
            << MeetingTemplate::brainstorm << qint64(2) << "system-brainstorm.txt";
        QTest::newRow("interview") << MeetingTemplate::interview << qint64(1) << "system-interview.txt";
        QTest::newRow("training") << MeetingTemplate::training << qint64(1) << "system-training.txt";
    }
    void systemPromptMatchesGolden() {
        QFETCH(MeetingTemplate, meetingTemplate);
        QFETCH(qint64, verbosity);
        QFETCH(QString, goldenFile);
        QCOMPARE(
            SuggestionEngine::buildSystemPrompt(SuggestionEngine::verbosityLine(verbosity), meetingTemplate),
            golden(goldenFile));
    }

    void generalPromptEndsWithTheCategories() {
        const QString prompt =
            SuggestionEngine::buildSystemPrompt(SuggestionEngine::verbosityLine(1), MeetingTemplate::general);
        QVERIFY(prompt.endsWith(QStringLiteral("the user's prior knowledge/notes")));
        // The general template adds no focus section, so the list of categories is the last thing
        // in its prompt.
        QVERIFY(!prompt.contains(QStringLiteral("Focus on:")));
    }

    void userPromptMatchesGolden() {
        QCOMPARE(SuggestionEngine::buildUserPrompt(transcript, vaultContext, earlierSuggestions(),
                                                   calendarContext, userContext),
                 golden(QStringLiteral("user-full.txt")));
        // With just a transcript the other sections vanish together with their headings.
        QCOMPARE(SuggestionEngine::buildUserPrompt(transcript, {}, {}, {}, {}),
                 golden(QStringLiteral("user-minimal.txt")));
    }

    // Each optional section on its own, so a section that leaks into another's place shows.
    void userPromptSections_data() {
        // The flags choose which inputs are filled in, and `middle` is what must then stand
        // between the transcript and the closing line.
        QTest::addColumn<bool>("withCalendar");
        QTest::addColumn<bool>("withVault");
        QTest::addColumn<bool>("withSuggestions");
        QTest::addColumn<bool>("withUserContext");
        QTest::addColumn<QString>("middle");
        QTest::newRow("calendar only")
            << true << false << false << false
            << QStringLiteral(
                   "## Calendar Context (background only \u2014 do NOT generate suggestions about this "
                   "unless the transcript directly discusses it)\n") +
                   calendarContext;
        QTest::newRow("vault only") << false << true << false << false
                                    << QStringLiteral("## Relevant Notes from Vault\n") + vaultContext;
        // One line per suggestion in the form "- [category] text"; confidence and the archived
        // state are not shown to the model.
        QTest::newRow("suggestions only, archived included")
            << false << false << true << false
            << QStringLiteral("## Already Suggested (do NOT repeat)\n"
                              "- [question] Who approves the extra 20k?\n"
                              "- [fact] Q3 budget is under review\n"
                              "- [connection] The launch plan names Dana as budget owner");
        QTest::newRow("user context only")
            << false << false << false << true << QStringLiteral("## User Context\n") + userContext;
    }
    void userPromptSections() {
        QFETCH(bool, withCalendar);
        QFETCH(bool, withVault);
        QFETCH(bool, withSuggestions);
        QFETCH(bool, withUserContext);
        QFETCH(QString, middle);
        const QString prompt = SuggestionEngine::buildUserPrompt(
            transcript, withVault ? vaultContext : QString(),
            withSuggestions ? earlierSuggestions() : QList<Suggestion>(),
            withCalendar ? calendarContext : QString(), withUserContext ? userContext : QString());
        // Compares the whole prompt, so a stray heading or an extra blank line fails too. Exactly
        // one blank line separates neighbouring sections.
        QCOMPARE(prompt, QStringLiteral("## Transcript\n") + transcript + QStringLiteral("\n\n") + middle +
                             QStringLiteral("\n\n") + closingLine);
    }

    // Emptiness is judged on the text as given: white space is content and keeps its section.
    void whiteSpaceKeepsItsSection() {
        // The transcript is empty here, yet its heading stays: "## Transcript\n", no text, then
        // the "\n\n" separator make the three line feeds expected below. The calendar's single
        // space likewise stands between its heading's line feed and the next separator.
        const QString prompt = SuggestionEngine::buildUserPrompt(QString(), {}, {}, QStringLiteral(" "), {});
        QCOMPARE(prompt,
                 QStringLiteral("## Transcript\n\n\n## Calendar Context (background only \u2014 do NOT "
                                "generate suggestions about this unless the transcript directly "
                                "discusses it)\n \n\n") +
                     closingLine);
    }
};

NUVRA_TEST(SuggestionPromptTest)
#include "SuggestionPromptTest.moc"
