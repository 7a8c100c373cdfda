// The Gemini client against a loopback server standing in for the generateContent API.
#include "Await.h"
#include "LoopbackHttpServer.h"
#include "ProviderTestKit.h"
#include "TestRunner.h"

#include "services/GeminiProvider.h"

#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Kind = AIProviderError::Kind;

namespace {

std::unique_ptr<WebAIProvider> makeGemini(const QString&, const QUrl& baseUrl) {
    return std::make_unique<GeminiProvider>(QStringLiteral("AIza-test"), baseUrl);
}

} // namespace

class GeminiProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsTheGenerateRequest_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("plain") << QStringLiteral("AIza-123") << QStringLiteral("gemini-2.5-pro")
                               << QByteArray("/v1beta/models/gemini-2.5-pro:generateContent?key=AIza-123");
        // Each value stays in its own part of the URL, whatever it holds.
        QTest::newRow("key and model that would break the URL")
            << QStringLiteral("a b&c=d#e/é") << QStringLiteral("tuned/x?y")
            << QByteArray("/v1beta/models/tuned%2Fx%3Fy:generateContent?key=a%20b%26c%3Dd%23e%2F%C3%A9");
    }

    void sendsTheGenerateRequest() {
        QFETCH(QString, key);
        QFETCH(QString, model);
        QFETCH(QByteArray, target);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(
            Reply::json(200, R"({"candidates":[{"content":{"parts":[{"text":"Hi"}],"role":"model"}}]})"));

        GeminiProvider provider(key, server.baseUrl());
        const auto reply =
            awaitTask(provider.sendMessage(QStringLiteral("Be brief."), QStringLiteral("Hello"), model));
        QCOMPARE(reply.valueOr(QString()), QStringLiteral("Hi"));

        QCOMPARE(server.requestCount(), 1);
        const auto request = server.lastRequest();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.path, target);
        QCOMPARE(request.queryItem(QStringLiteral("key")), key);
        QCOMPARE(request.header("Content-Type"), "application/json");
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("x-goog-api-key"));
        const nlohmann::ordered_json expected = {
            {"systemInstruction", {{"parts", nlohmann::ordered_json::array({{{"text", "Be brief."}}})}}},
            {"contents", nlohmann::ordered_json::array(
                             {{{"parts", nlohmann::ordered_json::array({{{"text", "Hello"}}})}}})},
            {"generationConfig", {{"maxOutputTokens", 4096}}},
        };
        QCOMPARE(QString::fromStdString(request.orderedJson().dump()),
                 QString::fromStdString(expected.dump()));
    }

    void anEmptyKeySendsNothing() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        GeminiProvider provider(QString(), server.baseUrl());
        const auto outcome = outcomeOf(
            awaitTask(provider.sendMessage(QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("m"))));
        QCOMPARE(outcome.errorKind, std::optional(Kind::noAPIKey));
        QCOMPARE(server.requestCount(), 0);
    }

    void mapsTheAnswer_data() {
        addMappingColumns();
        addMappingRow({}, "good reply", Scenario::respond, 200,
                      R"({"candidates":[{"content":{"parts":[{"text":"First\n"},{"text":"second"}]}},)"
                      R"({"content":{"parts":[{"text":"other"}]}}]})",
                      QStringLiteral("First\n"));
        addMappingRow({}, "empty text is a reply", Scenario::respond, 200,
                      R"({"candidates":[{"content":{"parts":[{"text":""}]}}]})", QString());
        addMappingRow({}, "empty candidates", Scenario::respond, 200, R"({"candidates":[]})", std::nullopt);
        addMappingRow({}, "empty parts", Scenario::respond, 200,
                      R"({"candidates":[{"content":{"parts":[]}}]})", std::nullopt);
        addMappingRow({}, "parts not all objects", Scenario::respond, 200,
                      R"({"candidates":[{"content":{"parts":[{"text":"a"},null]}}]})", std::nullopt);
        addMappingRow({}, "candidate without content", Scenario::respond, 200,
                      R"({"candidates":[{"finishReason":"SAFETY"}]})", std::nullopt);
        addCommonMappingRows({}, Kind::networkError, QStringLiteral("Network error: Connection refused"),
                             QStringLiteral("The AI service"));
    }

    void mapsTheAnswer() { checkMappingRow(makeGemini); }
};

NUVRA_TEST(GeminiProviderTest)
#include "GeminiProviderTest.moc"
