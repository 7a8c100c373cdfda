#include "TestRunner.h"

#include "core/MeetingSession.h"

#include <QTest>

using namespace nuvra;

Q_DECLARE_METATYPE(nuvra::RecordDecodingError::Reason)

namespace {

QUuid uuid(const char* text) {
    return QUuid::fromString(QLatin1StringView(text));
}
Date date(double seconds) {
    return Date::fromSecondsSinceReference(seconds);
}

// Every field set, each list with one entry, so the golden text shows every form.
MeetingSession fullSession() {
    MeetingSession session;
    session.id = uuid("6f9619ff-8b86-4011-b42d-00c04fc964ff");
    session.title = QStringLiteral("Café sync");
    session.startTime = date(700000000);
    session.endTime = date(700003725.5);
    session.captureMode = CaptureMode::memo;
    session.utterances = {{uuid("11111111-2222-4333-8444-555555555555"), QStringLiteral("Speaker 2"),
                           QStringLiteral("Say \"hi\""), 1.25}};
    session.suggestions = {{uuid("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"), SuggestionCategory::fact,
                            QStringLiteral("Budget is 5k"), 0.75, date(700000100.5), true,
                            QStringLiteral("budget")}};
    session.summary = QStringLiteral("Short.");
    session.actionItems = {QStringLiteral("- [ ] Send notes")};
    session.speakerNames = {{QStringLiteral("Speaker 2"), QStringLiteral("Dana")}};
    session.tags = {QStringLiteral("urgent")};
    session.audioFileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/My Audio.caf"));
    session.pausedDuration = 12.5;
    session.chatMessages = {{uuid("01234567-89ab-4def-8123-456789abcdef"), QStringLiteral("Next?"),
                             QStringLiteral("Ship it."), date(700002000)}};
    return session;
}

const QByteArray golden = QByteArrayLiteral(
    R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","title":"Café sync","startTime":700000000.0,)"
    R"("endTime":700003725.5,"captureMode":"memo",)"
    R"("utterances":[{"id":"11111111-2222-4333-8444-555555555555","speaker":"Speaker 2",)"
    // moc reads raw literals as plain ones, so the escaped quotes stay in a plain literal.
    R"("text":)"
    "\"Say \\\"hi\\\"\""
    R"(,"timestamp":1.25}],)"
    R"("suggestions":[{"id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","category":"fact","text":"Budget is 5k",)"
    R"("confidence":0.75,"createdAt":700000100.5,"isArchived":true,"triggerContext":"budget"}],)"
    R"("summary":"Short.","actionItems":["- [ ] Send notes"],"speakerNames":{"Speaker 2":"Dana"},)"
    R"("tags":["urgent"],"audioFileURL":"file:///tmp/My%20Audio.caf","pausedDuration":12.5,)"
    R"("chatMessages":[{"id":"01234567-89AB-4DEF-8123-456789ABCDEF","question":"Next?",)"
    R"("answer":"Ship it.","timestamp":700002000.0}]})");

// The golden text with one value replaced (or, given no replacement, removed), addressed by a JSON
// pointer such as "/utterances/0/speaker".
QByteArray edited(const QString& pointer, const std::optional<QByteArray>& replacement) {
    Json json = Json::parse(golden.toStdString());
    const Json::json_pointer location(pointer.toStdString());
    if (replacement)
        json[location] = Json::parse(replacement->toStdString());
    else
        json[location.parent_pointer()].erase(location.back());
    return QByteArray::fromStdString(json.dump());
}

void expectFailure(const QByteArray& text, RecordDecodingError::Reason reason, const QString& path) {
    const Result<MeetingSession> decoded = MeetingSession::decode(text);
    QVERIFY2(!decoded, text.constData());
    const auto* error = decoded.error().as<RecordDecodingError>();
    QVERIFY(error);
    QCOMPARE(error->reason(), reason);
    QCOMPARE(error->path(), path);
    QCOMPARE(decoded.error().description(), error->errorDescription());
}

} // namespace

class MeetingSessionCodingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesToGoldenText() {
        QCOMPARE(fullSession().encode(), golden);
        const Result<MeetingSession> decoded = MeetingSession::decode(golden);
        QVERIFY(decoded);
        QCOMPARE(*decoded, fullSession());
    }

    void emptyRecordRoundTrips() {
        const MeetingSession session;
        const QByteArray text = session.encode();
        const QByteArray expected = "{\"id\":\"" +
                                    session.id.toString(QUuid::WithoutBraces).toUpper().toLatin1() +
                                    "\","
                                    R"("title":"","captureMode":"call","utterances":[],"suggestions":[],)"
                                    R"("actionItems":[],"speakerNames":{},"tags":[],"pausedDuration":0.0,)"
                                    R"("chatMessages":[]})";
        QCOMPARE(text, expected);
        const Result<MeetingSession> decoded = MeetingSession::decode(text);
        QVERIFY(decoded);
        QCOMPARE(*decoded, session);
    }

    void recordsRoundTripAlone() {
        const MeetingSession session = fullSession();
        QCOMPARE(Utterance::fromJson(session.utterances.first().toJson()).value(),
                 session.utterances.first());
        QCOMPARE(Suggestion::fromJson(session.suggestions.first().toJson()).value(),
                 session.suggestions.first());
        QCOMPARE(MeetingSession::ChatMessage::fromJson(session.chatMessages.first().toJson()).value(),
                 session.chatMessages.first());
    }

    void missingRequiredMemberFails_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("path");
        const auto row = [](const QString& pointer, const QString& path) {
            QTest::newRow(qPrintable(path)) << pointer << path;
        };
        for (const char* member : {"id", "title", "captureMode", "utterances", "suggestions", "actionItems",
                                   "speakerNames", "tags", "pausedDuration", "chatMessages"})
            row(QStringLiteral("/%1").arg(member), QString::fromLatin1(member));
        for (const char* member : {"id", "speaker", "text", "timestamp"})
            row(QStringLiteral("/utterances/0/%1").arg(member),
                QStringLiteral("utterances[0].%1").arg(member));
        for (const char* member :
             {"id", "category", "text", "confidence", "createdAt", "isArchived", "triggerContext"})
            row(QStringLiteral("/suggestions/0/%1").arg(member),
                QStringLiteral("suggestions[0].%1").arg(member));
        for (const char* member : {"id", "question", "answer", "timestamp"})
            row(QStringLiteral("/chatMessages/0/%1").arg(member),
                QStringLiteral("chatMessages[0].%1").arg(member));
    }
    void missingRequiredMemberFails() {
        QFETCH(QString, pointer);
        QFETCH(QString, path);
        expectFailure(edited(pointer, std::nullopt), RecordDecodingError::Reason::missingMember, path);
    }

    void badValueFails_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("replacement");
        QTest::addColumn<RecordDecodingError::Reason>("reason");
        QTest::addColumn<QString>("path");
        using enum RecordDecodingError::Reason;
        const auto row = [](const char* name, const char* pointer, const char* replacement,
                            RecordDecodingError::Reason reason, const char* path) {
            QTest::newRow(name) << QString::fromLatin1(pointer) << QByteArray(replacement) << reason
                                << QString::fromLatin1(path);
        };
        row("record not an object", "", "[]", wrongType, "");
        row("title null", "/title", "null", wrongType, "title");
        row("title a number", "/title", "3", wrongType, "title");
        row("pausedDuration a string", "/pausedDuration", R"("12.5")", wrongType, "pausedDuration");
        row("startTime a string", "/startTime", R"("yesterday")", wrongType, "startTime");
        row("summary a number", "/summary", "1", wrongType, "summary");
        row("tags an object", "/tags", "{}", wrongType, "tags");
        row("tag a number", "/tags/0", "5", wrongType, "tags[0]");
        row("speaker name a number", "/speakerNames/Speaker 2", "2", wrongType, "speakerNames.Speaker 2");
        row("utterances an object", "/utterances", "{}", wrongType, "utterances");
        row("utterance a string", "/utterances/0", R"("hi")", wrongType, "utterances[0]");
        row("timestamp a string", "/utterances/0/timestamp", R"("1")", wrongType, "utterances[0].timestamp");
        row("isArchived a number", "/suggestions/0/isArchived", "1", wrongType, "suggestions[0].isArchived");
        row("chat timestamp null", "/chatMessages/0/timestamp", "null", wrongType,
            "chatMessages[0].timestamp");
        row("capture mode capitalised", "/captureMode", R"("Memo")", invalidValue, "captureMode");
        row("capture mode empty", "/captureMode", R"("")", invalidValue, "captureMode");
        row("category unknown", "/suggestions/0/category", R"("idea")", invalidValue,
            "suggestions[0].category");
        row("id not a UUID", "/id", R"("not-a-uuid")", invalidValue, "id");
        row("id in braces", "/id", R"("{6F9619FF-8B86-4011-B42D-00C04FC964FF}")", invalidValue, "id");
        row("id without hyphens", "/id", R"("6F9619FF8B864011B42D00C04FC964FF")", invalidValue, "id");
        row("chat id a number", "/chatMessages/0/id", "7", wrongType, "chatMessages[0].id");
        row("audio URL empty", "/audioFileURL", R"("")", invalidValue, "audioFileURL");
        row("audio URL relative", "/audioFileURL", R"("recordings/a.caf")", invalidValue, "audioFileURL");
    }
    void badValueFails() {
        QFETCH(QString, pointer);
        QFETCH(QByteArray, replacement);
        QFETCH(RecordDecodingError::Reason, reason);
        QFETCH(QString, path);
        expectFailure(edited(pointer, replacement), reason, path);
    }

    void invalidJsonFails_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << golden.left(golden.size() - 1);
        QTest::newRow("prose") << QByteArray("no session here");
        QTest::newRow("a NUL, then more") << golden + '\0' + QByteArray(" and more");
    }
    void invalidJsonFails() {
        QFETCH(QByteArray, text);
        expectFailure(text, RecordDecodingError::Reason::invalidJson, QString());
    }

    void optionalMemberMissingOrNullIsAbsent_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("null");
        for (const char* member : {"startTime", "endTime", "summary", "audioFileURL"}) {
            QTest::addRow("%s missing", member) << QString::fromLatin1(member) << false;
            QTest::addRow("%s null", member) << QString::fromLatin1(member) << true;
        }
    }
    void optionalMemberMissingOrNullIsAbsent() {
        QFETCH(QString, member);
        QFETCH(bool, null);
        const Result<MeetingSession> decoded = MeetingSession::decode(
            edited(u'/' + member, null ? std::optional<QByteArray>("null") : std::nullopt));
        QVERIFY(decoded);
        MeetingSession expected = fullSession();
        if (member == u"startTime")
            expected.startTime.reset();
        else if (member == u"endTime")
            expected.endTime.reset();
        else if (member == u"summary")
            expected.summary.reset();
        else
            expected.audioFileURL.reset();
        QCOMPARE(*decoded, expected);
    }

    void lenientWhereTheFormAllows_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("replacement");
        QTest::newRow("unknown top-level member") << "/future" << QByteArray(R"({"nested":[1,2]})");
        QTest::newRow("unknown utterance member") << "/utterances/0/confidence" << QByteArray("0.9");
        QTest::newRow("lower-case UUID") << "/id" << QByteArray(R"("6f9619ff-8b86-4011-b42d-00c04fc964ff")");
        QTest::newRow("integer date") << "/startTime" << QByteArray("700000000");
        QTest::newRow("integer duration") << "/pausedDuration" << QByteArray("12.50");
    }
    void lenientWhereTheFormAllows() {
        QFETCH(QString, pointer);
        QFETCH(QByteArray, replacement);
        const Result<MeetingSession> decoded = MeetingSession::decode(edited(pointer, replacement));
        QVERIFY(decoded);
        QCOMPARE(*decoded, fullSession());
    }

    void readsMembersInAnyOrder() {
        const Json json = Json::parse(golden.toStdString());
        std::vector<std::string> keys;
        for (const auto& [key, value] : json.items())
            keys.push_back(key);
        Json reversed = Json::object();
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            reversed[*key] = json[*key];
        QCOMPARE(reversed.begin().key(), "chatMessages");
        const Result<MeetingSession> decoded =
            MeetingSession::decode(QByteArray::fromStdString(reversed.dump()));
        QVERIFY(decoded);
        QCOMPARE(*decoded, fullSession());
    }

    void errorDescriptionIsASentence_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("description");
        const QString lead = QStringLiteral("The saved meeting could not be read: ");
        QTest::newRow("missing") << edited(QStringLiteral("/tags"), std::nullopt)
                                 << lead + R"(the member "tags" is missing.)";
        QTest::newRow("wrong type")
            << edited(QStringLiteral("/utterances/0/text"), "false")
            << lead + R"(the member "utterances[0].text" should be a string but is a boolean.)";
        QTest::newRow("invalid value")
            << edited(QStringLiteral("/captureMode"), R"("film")")
            << lead + R"(the member "captureMode" holds "film", which is not a capture mode.)";
        QTest::newRow("not an object")
            << QByteArray("42") << lead + "the record should be an object but is a number.";
        QTest::newRow("not JSON") << QByteArray("{") << lead + "the text is not valid JSON.";
    }
    void errorDescriptionIsASentence() {
        QFETCH(QByteArray, text);
        const Result<MeetingSession> decoded = MeetingSession::decode(text);
        QVERIFY(!decoded);
        QTEST(decoded.error().description(), "description");
    }
};

NUVRA_TEST(MeetingSessionCodingTest)
#include "MeetingSessionCodingTest.moc"
