// The OpenAI, OpenRouter and xAI clients against a loopback server standing in for their
// chat-completions APIs. Every row runs for each of the three clients.
#include "Await.h"
#include "LoopbackHttpServer.h"
#include "ProviderTestKit.h"
#include "TestRunner.h"

#include "services/GrokProvider.h"
#include "services/OpenAIProvider.h"
#include "services/OpenRouterProvider.h"

#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Kind = AIProviderError::Kind;

namespace {

// The order is relied on: sendsTheChatRequest_data picks entries by index, while makeClient
// compares against the first two strings and lets everything else fall through to GrokProvider.
const QStringList clients = {QStringLiteral("openAI"), QStringLiteral("openRouter"), QStringLiteral("grok")};

std::unique_ptr<WebAIProvider> makeClient(const QString& client, const QUrl& baseUrl, const QString& key) {
    if (client == QLatin1String("openAI"))
        return std::make_unique<OpenAIProvider>(key, baseUrl);
    if (client == QLatin1String("openRouter"))
        return std::make_unique<OpenRouterProvider>(key, baseUrl);
    return std::make_unique<GrokProvider>(key, baseUrl);
}

// Has the factory shape that checkMappingRow takes. The key is neither empty nor broken over
// lines, so a mapping row gets past the key checks tested below.
std::unique_ptr<WebAIProvider> makeWithTestKey(const QString& client, const QUrl& baseUrl) {
    return makeClient(client, baseUrl, QStringLiteral("sk-test"));
}

} // namespace

// Request building and key checks are tested directly here, each against a server of its own. The
// mapping of answers to replies and errors goes through the shared rows and checker of
// ProviderTestKit.
class ChatCompletionsProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty title means that the X-Title header must be absent; only the openRouter row expects
    // one.
    void sendsTheChatRequest_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("title");
        QTest::newRow("openAI") << clients[0] << QByteArray("/v1/chat/completions") << QByteArray();
        QTest::newRow("openRouter") << clients[1] << QByteArray("/api/v1/chat/completions")
                                    << QByteArray("Nuvra");
        QTest::newRow("grok") << clients[2] << QByteArray("/v1/chat/completions") << QByteArray();
    }

    void sendsTheChatRequest() {
        QFETCH(QString, client);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, title);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(Reply::json(200, R"({"choices":[{"message":{"role":"assistant","content":"Hi"}}]})"));

        // The key holds spaces, so the Authorization check below shows that it is sent unchanged
        // after "Bearer ".
        auto provider = makeClient(client, server.baseUrl(), QStringLiteral("sk key 1"));
        const auto reply = awaitTask(
            provider->sendMessage(QString(), QStringLiteral("Hello ✓"), QStringLiteral("vendor/model-1")));
        // A failed request becomes an empty string here, which cannot equal "Hi", so the test
        // stops before looking at the recorded request.
        QCOMPARE(reply.valueOr(QString()), QStringLiteral("Hi"));

        QCOMPARE(server.requestCount(), 1);
        const auto request = server.lastRequest();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.path, path);
        QCOMPARE(request.header("Content-Type"), "application/json");
        QCOMPARE(request.header("Authorization"), "Bearer sk key 1");
        // Presence and value are checked separately, because a header sent with an empty value
        // would pass the value check alone.
        QCOMPARE(request.hasHeader("X-Title"), !title.isEmpty());
        QCOMPARE(request.header("X-Title"), title);
        QVERIFY(!request.hasHeader("Referer") && !request.hasHeader("HTTP-Referer"));
        // The system message goes first even when the prompt is empty.
        const nlohmann::ordered_json expected = {
            {"model", "vendor/model-1"},
            {"messages", nlohmann::ordered_json::array({
                             {{"role", "system"}, {"content", ""}},
                             {{"role", "user"}, {"content", "Hello ✓"}},
                         })},
            {"max_tokens", 4096},
        };
        // ordered_json keeps keys in the order they were inserted, so comparing the dumps also
        // fixes the field order: model, messages, max_tokens, with role before content.
        QCOMPARE(QString::fromStdString(request.orderedJson().dump()),
                 QString::fromStdString(expected.dump()));
    }

    void anEmptyKeySendsNothing() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        for (const QString& client : clients) {
            auto provider = makeClient(client, server.baseUrl(), QString());
            const auto outcome = outcomeOf(awaitTask(
                provider->sendMessage(QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("m"))));
            QCOMPARE(outcome.errorKind, std::optional(Kind::noAPIKey));
        }
        // Counted after the loop on the one shared server, so zero covers all three clients.
        QCOMPARE(server.requestCount(), 0);
    }

    // A CR LF inside the key would end the Authorization header and start another one. Such a key
    // is not empty, so the expected kind is networkError and not noAPIKey.
    void aKeyWithALineBreakSendsNothing() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        for (const QString& client : clients) {
            auto provider = makeClient(client, server.baseUrl(), QStringLiteral("sk-1\r\nX-Injected: 1"));
            const auto outcome = outcomeOf(awaitTask(
                provider->sendMessage(QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("m"))));
            QCOMPARE(outcome.errorKind, std::optional(Kind::networkError));
        }
        QCOMPARE(server.requestCount(), 0);
    }

    // The last argument of a row is the expected reply text; std::nullopt marks a body that yields
    // no reply.
    void mapsTheAnswer_data() {
        addMappingColumns();
        for (const QString& client : clients) {
            // Only the first choice counts, and its blanks and line break are kept: the result is
            // " Fine.\n", not "Fine.", and "second" is ignored.
            addMappingRow(
                client, "good reply", Scenario::respond, 200,
                R"({"id":"c1","choices":[{"index":0,"message":{"role":"assistant","content":" Fine.\n"}},)"
                R"({"index":1,"message":{"content":"second"}}]})",
                QStringLiteral(" Fine.\n"));
            // An empty string is a valid reply, unlike the null content further down, which is
            // none.
            addMappingRow(client, "empty content is a reply", Scenario::respond, 200,
                          R"({"choices":[{"message":{"content":""}}]})", QString());
            addMappingRow(client, "empty choices", Scenario::respond, 200, R"({"choices":[]})", std::nullopt);
            // The first choice is usable by itself, yet the 7 after it makes the whole answer
            // invalid, so "hi" must not be returned.
            addMappingRow(client, "choices not all objects", Scenario::respond, 200,
                          R"({"choices":[{"message":{"content":"hi"}},7]})", std::nullopt);
            addMappingRow(client, "null content", Scenario::respond, 200,
                          R"({"choices":[{"message":{"content":null}}]})", std::nullopt);
            addMappingRow(client, "no message", Scenario::respond, 200, R"({"choices":[{"text":"x"}]})",
                          std::nullopt);
            addCommonMappingRows(client, Kind::networkError,
                                 QStringLiteral("Network error: Connection refused"),
                                 QStringLiteral("The AI service"));
        }
    }

    void mapsTheAnswer() { checkMappingRow(makeWithTestKey); }
};

// Q_OBJECT in a .cpp file needs the moc output included after the class definition, as the next
// line does.
NUVRA_TEST(ChatCompletionsProviderTest)
#include "ChatCompletionsProviderTest.moc"
