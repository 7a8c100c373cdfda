/*
 * Fixes the spelling, order and hashing of the raw strings behind three enums. Enum to string is
 * checked through the lists of all cases, string to enum through tables of accepted and refused
 * spellings. Parsing gives an optional, which is empty for the near misses in the tables. Renaming
 * a raw string or reordering the cases makes a test here fail.
 */
#include "TestRunner.h"

#include "core/CaptureMode.h"
#include "core/MeetingTemplate.h"
#include "core/Suggestion.h"

#include <QHash>
#include <QTest>

using namespace nuvra;

// These make the optionals known to Qt's meta-type system, through which test columns pass. The
// macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<nuvra::CaptureMode>)
Q_DECLARE_METATYPE(std::optional<nuvra::MeetingTemplate>)
Q_DECLARE_METATYPE(std::optional<nuvra::SuggestionCategory>)

namespace {
// The unqualified rawValue call is resolved by the type of E, so one template serves the three
// enums as long as each has its overload. The order of the input is kept.
template <typename E> QStringList rawValues(const QList<E>& cases) {
    QStringList values;
    for (const E value : cases)
        values.append(rawValue(value));
    return values;
}
} // namespace

class RecordVocabularyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void allCasesInDeclarationOrder() {
        // The parentheses around the braced list keep its commas from being taken for further
        // arguments of the QCOMPARE macro.
        QCOMPARE(rawValues(allCaptureModes()), (QStringList{"call", "memo"}));
        QCOMPARE(rawValues(allMeetingTemplates()),
                 (QStringList{"general", "oneOnOne", "standup", "brainstorm", "interview", "training"}));
        QCOMPARE(rawValues(allSuggestionCategories()), (QStringList{"question", "fact", "connection"}));
    }

    // Goes through the lists of all cases, so a case added there is covered without a change here.
    // A round trip cannot notice a spelling changed in both directions at once; the fixed strings
    // in the tables below do.
    void rawValuesReadBack() {
        for (const CaptureMode mode : allCaptureModes())
            QCOMPARE(captureModeFromRawValue(rawValue(mode)), mode);
        for (const MeetingTemplate meetingTemplate : allMeetingTemplates())
            QCOMPARE(meetingTemplateFromRawValue(rawValue(meetingTemplate)), meetingTemplate);
        for (const SuggestionCategory category : allSuggestionCategories())
            QCOMPARE(suggestionCategoryFromRawValue(rawValue(category)), category);
    }

    // Both sides get the same seed, 7, so the enum's hash must pass the seed on and must come from
    // the raw string, not from the enum's number.
    void hashedByRawValue() {
        QCOMPARE(qHash(CaptureMode::memo, 7), qHash(QStringLiteral("memo"), 7));
        QCOMPARE(qHash(MeetingTemplate::oneOnOne, 7), qHash(QStringLiteral("oneOnOne"), 7));
        QCOMPARE(qHash(SuggestionCategory::fact, 7), qHash(QStringLiteral("fact"), 7));
    }

    void captureModeFromRaw_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<CaptureMode>>("expected");
        QTest::newRow("call") << "call" << std::optional(CaptureMode::call);
        QTest::newRow("memo") << "memo" << std::optional(CaptureMode::memo);
        // A default-built optional is empty and equals none of the enum's values, so an unknown
        // string is never passed off as one of the cases.
        QTest::newRow("capital first letter") << "Call" << std::optional<CaptureMode>();
        QTest::newRow("trailing space") << "call " << std::optional<CaptureMode>();
        QTest::newRow("empty") << "" << std::optional<CaptureMode>();
    }
    void captureModeFromRaw() {
        QFETCH(QString, raw);
        QFETCH(std::optional<CaptureMode>, expected);
        // Two optionals are equal when both are empty or both hold the same value, so this one
        // line covers accepted and refused rows.
        QCOMPARE(captureModeFromRawValue(raw), expected);
    }

    void meetingTemplateFromRaw_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<MeetingTemplate>>("expected");
        QTest::newRow("general") << "general" << std::optional(MeetingTemplate::general);
        QTest::newRow("oneOnOne") << "oneOnOne" << std::optional(MeetingTemplate::oneOnOne);
        QTest::newRow("standup") << "standup" << std::optional(MeetingTemplate::standup);
        QTest::newRow("brainstorm") << "brainstorm" << std::optional(MeetingTemplate::brainstorm);
        QTest::newRow("interview") << "interview" << std::optional(MeetingTemplate::interview);
        QTest::newRow("training") << "training" << std::optional(MeetingTemplate::training);
        // oneOnOne is the only raw value here with capitals inside, so it is tried both without
        // them and with one too many.
        QTest::newRow("lower case") << "oneonone" << std::optional<MeetingTemplate>();
        QTest::newRow("capital first letter") << "OneOnOne" << std::optional<MeetingTemplate>();
        QTest::newRow("1:1") << "1:1" << std::optional<MeetingTemplate>();
        QTest::newRow("empty") << "" << std::optional<MeetingTemplate>();
    }
    void meetingTemplateFromRaw() {
        QFETCH(QString, raw);
        QFETCH(std::optional<MeetingTemplate>, expected);
        QCOMPARE(meetingTemplateFromRawValue(raw), expected);
    }

    void suggestionCategoryFromRaw_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<SuggestionCategory>>("expected");
        QTest::newRow("question") << "question" << std::optional(SuggestionCategory::question);
        QTest::newRow("fact") << "fact" << std::optional(SuggestionCategory::fact);
        QTest::newRow("connection") << "connection" << std::optional(SuggestionCategory::connection);
        QTest::newRow("capital first letter") << "Question" << std::optional<SuggestionCategory>();
        QTest::newRow("other word") << "idea" << std::optional<SuggestionCategory>();
        QTest::newRow("empty") << "" << std::optional<SuggestionCategory>();
    }
    void suggestionCategoryFromRaw() {
        QFETCH(QString, raw);
        QFETCH(std::optional<SuggestionCategory>, expected);
        QCOMPARE(suggestionCategoryFromRawValue(raw), expected);
    }
};

NUVRA_TEST(RecordVocabularyTest)
#include "RecordVocabularyTest.moc"
