// The Anthropic client against a loopback server standing in for the Messages API.
#include "Await.h"
#include "LoopbackHttpServer.h"
#include "ProviderTestKit.h"
#include "TestRunner.h"

#include "services/AnthropicProvider.h"

#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Kind = AIProviderError::Kind;

namespace {

std::unique_ptr<WebAIProvider> makeAnthropic(const QString&, const QUrl& baseUrl) {
    return std::make_unique<AnthropicProvider>(QStringLiteral("sk-ant-test"), baseUrl);
}

} // namespace

class AnthropicProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsTheMessagesRequest_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("system");
        // HTTP drops blanks around a field value, so a key of spaces arrives as an empty value:
        // what matters is that it was not taken for a missing key.
        QTest::addColumn<QByteArray>("sentKey");
        const QString prompt = QStringLiteral("Be brief.");
        QTest::newRow("plain key") << QStringLiteral("sk-ant-123") << prompt << QByteArray("sk-ant-123");
        QTest::newRow("key with blanks, untrimmed")
            << QStringLiteral("sk ant 1") << prompt << QByteArray("sk ant 1");
        QTest::newRow("key of spaces is still sent") << QStringLiteral("   ") << prompt << QByteArray();
        QTest::newRow("empty system prompt")
            << QStringLiteral("sk-ant-123") << QString() << QByteArray("sk-ant-123");
    }

    void sendsTheMessagesRequest() {
        QFETCH(QString, key);
        QFETCH(QString, system);
        QFETCH(QByteArray, sentKey);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(Reply::json(200, R"({"content":[{"type":"text","text":"Hello"}]})"));

        AnthropicProvider provider(key, server.baseUrl());
        const auto reply = awaitTask(provider.sendMessage(system, QStringLiteral("Say \"hi\" ✓"),
                                                          QStringLiteral("claude-sonnet-4-20250514")));
        QCOMPARE(reply.valueOr(QString()), QStringLiteral("Hello"));

        QCOMPARE(server.requestCount(), 1);
        const auto request = server.lastRequest();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.path, "/v1/messages");
        QCOMPARE(request.header("Content-Type"), "application/json");
        QVERIFY(request.hasHeader("x-api-key"));
        QCOMPARE(request.header("x-api-key"), sentKey);
        QCOMPARE(request.header("anthropic-version"), "2023-06-01");
        QVERIFY(!request.hasHeader("Authorization"));
        const nlohmann::ordered_json expected = {
            {"model", "claude-sonnet-4-20250514"},
            {"max_tokens", 4096},
            {"system", system.toStdString()},
            {"messages", nlohmann::ordered_json::array({{{"role", "user"}, {"content", "Say \"hi\" ✓"}}})},
        };
        QCOMPARE(QString::fromStdString(request.orderedJson().dump()),
                 QString::fromStdString(expected.dump()));
    }

    void anEmptyKeySendsNothing() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        AnthropicProvider provider(QString(), server.baseUrl());
        const auto outcome = outcomeOf(
            awaitTask(provider.sendMessage(QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("m"))));
        QCOMPARE(outcome.errorKind, std::optional(Kind::noAPIKey));
        QCOMPARE(outcome.description,
                 QStringLiteral("No API key configured. Add your key in Settings > AI."));
        QCOMPARE(server.requestCount(), 0);
    }

    // Sent as it is, a line break would end the key's header early and turn the rest into headers.
    void aKeyThatCannotGoInAHeaderSendsNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("pasted with its line break") << QStringLiteral("sk-ant-123\n");
        QTest::newRow("carrying a header") << QStringLiteral("sk-ant-123\r\nX-Injected: 1");
        QTest::newRow("NUL") << (QStringLiteral("sk-ant") + QChar(0) + QStringLiteral("123"));
    }

    void aKeyThatCannotGoInAHeaderSendsNothing() {
        QFETCH(QString, key);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        AnthropicProvider provider(key, server.baseUrl());
        const auto outcome = outcomeOf(
            awaitTask(provider.sendMessage(QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("m"))));
        QCOMPARE(outcome.errorKind, std::optional(Kind::networkError));
        QCOMPARE(outcome.description,
                 QStringLiteral("Network error: The API key contains a line break or a control character, so "
                                "it cannot be sent. Enter the key again in Settings > AI."));
        QCOMPARE(server.requestCount(), 0);
    }

    void mapsTheAnswer_data() {
        addMappingColumns();
        addMappingRow(
            {}, "good reply", Scenario::respond, 200,
            R"({"id":"msg_1","content":[{"type":"text","text":"  Two lines\nkept as sent "}],"usage":{}})",
            QStringLiteral("  Two lines\nkept as sent "));
        addMappingRow({}, "empty text is a reply", Scenario::respond, 200, R"({"content":[{"text":""}]})",
                      QString());
        addMappingRow({}, "empty content list", Scenario::respond, 200, R"({"content":[]})", std::nullopt);
        addMappingRow({}, "first block without text", Scenario::respond, 200,
                      R"({"content":[{"type":"tool_use"},{"type":"text","text":"late"}]})", std::nullopt);
        addMappingRow({}, "text that is not a string", Scenario::respond, 200, R"({"content":[{"text":42}]})",
                      std::nullopt);
        addMappingRow({}, "content not a list of objects", Scenario::respond, 200,
                      R"({"content":[{"text":"first"},"stray"]})", std::nullopt);
        addMappingRow({}, "content not a list", Scenario::respond, 200, R"({"content":{"text":"x"}})",
                      std::nullopt);
        addMappingRow({}, "reply followed by a NUL and more", Scenario::respond, 200,
                      QByteArray(R"({"content":[{"text":"hi"}]})") + '\0' + "<html>", std::nullopt);
        addCommonMappingRows({}, Kind::networkError, QStringLiteral("Network error: Connection refused"),
                             QStringLiteral("The AI service"));
    }

    void mapsTheAnswer() { checkMappingRow(makeAnthropic); }
};

NUVRA_TEST(AnthropicProviderTest)
#include "AnthropicProviderTest.moc"
