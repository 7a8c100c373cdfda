// The JSON-over-HTTP client every web call goes through, and how its replies and its clients live.
#include "LoopbackHttpServer.h"
#include "MemoryKeychain.h"
#include "ProviderTestKit.h"
#include "TestRunner.h"

#include "core/AIProviderError.h"
#include "core/KeychainHelper.h"
#include "services/AnthropicProvider.h"
#include "services/JsonHttpClient.h"
#include "services/LinearExporter.h"
#include "services/NotionExporter.h"
#include "services/OAuthService.h"
#include "services/OllamaProvider.h"
#include "services/OpenAIProvider.h"

#include <QHash>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace nuvra;
using namespace nuvra::test;
using Kind = JsonHttpClient::TransportFailure::Kind;

Q_DECLARE_METATYPE(std::optional<Kind>)

namespace {

struct Landing {
    bool finished = false;
    // The answer, or the failure with its kind.
    std::optional<JsonHttpClient::Answer> answer;
    std::optional<JsonHttpClient::TransportFailure> failure;
};

// Awaits one request and then destroys the client at once, as a caller does whose client lived on
// its coroutine's frame or whose last owner lets go when the answer is in: nothing may be left that
// still needs the client or its access manager.
QCoro::Task<> sendThenDestroy(std::unique_ptr<JsonHttpClient> client, JsonHttpClient::Request request,
                              Landing* outcome) {
    auto sending = client->send(std::move(request));
    const auto response = co_await sending;
    client.reset();
    if (response)
        outcome->answer = *response;
    else
        outcome->failure = response.error();
    outcome->finished = true;
}

// One service call whose client a test can destroy while the call is in flight.
struct CallInFlight {
    std::shared_ptr<void> client;
    QCoro::Task<QString> description;
};

QCoro::Task<QString> describe(QCoro::Task<Result<QString>> call) {
    const auto result = co_await call;
    co_return result ? QStringLiteral("answered") : result.error().description();
}

QCoro::Task<QString> describe(QCoro::Task<Result<void>> call) {
    const auto result = co_await call;
    co_return result ? QStringLiteral("answered") : result.error().description();
}

QCoro::Task<QString> describeModels(QCoro::Task<QList<AIModel>> call) {
    const auto models = co_await call;
    co_return QStringLiteral("%1 models").arg(models.size());
}

QCoro::Task<> record(QCoro::Task<QString> call, std::optional<QString>* description) {
    auto awaited = std::move(call);
    *description = co_await awaited;
}

CallInFlight startCall(const QString& client, const QUrl& baseUrl) {
    const QString system = QStringLiteral("You are terse.");
    const QString message = QStringLiteral("Say hi");
    if (client == QLatin1String("Anthropic")) {
        auto provider = std::make_shared<AnthropicProvider>(QStringLiteral("sk-ant-test"), baseUrl);
        return {provider, describe(provider->sendMessage(system, message, QStringLiteral("claude")))};
    }
    if (client == QLatin1String("OpenAI")) {
        auto provider = std::make_shared<OpenAIProvider>(QStringLiteral("sk-test"), baseUrl);
        return {provider, describe(provider->sendMessage(system, message, QStringLiteral("gpt")))};
    }
    if (client == QLatin1String("Ollama chat")) {
        auto provider = std::make_shared<OllamaProvider>(baseUrl.toString());
        return {provider, describe(provider->sendMessage(system, message, QStringLiteral("llama3")))};
    }
    if (client == QLatin1String("Ollama model list")) {
        auto provider = std::make_shared<OllamaProvider>(baseUrl.toString());
        return {provider, describeModels(provider->fetchModels())};
    }
    if (client == QLatin1String("Notion")) {
        auto exporter = std::make_shared<NotionExporter>(baseUrl);
        return {exporter, describe(exporter->createPage(QStringLiteral("secret"), QStringLiteral("parent"),
                                                        QStringLiteral("Weekly"), QStringLiteral("Notes")))};
    }
    if (client == QLatin1String("Linear")) {
        auto exporter = std::make_shared<LinearExporter>(baseUrl);
        return {exporter, describe(exporter->createIssue(QStringLiteral("lin_api"), QStringLiteral("team"),
                                                         QStringLiteral("Send the deck")))};
    }
    auto keychain = std::make_shared<MemoryKeychain>();
    (void)keychain->save(QStringLiteral("refresh-1"),
                         QString::fromLatin1(KeychainAccounts::googleRefreshToken));
    auto service =
        std::make_shared<OAuthService>(keychain, OAuthService::Endpoints{baseUrl, baseUrl},
                                       [](const QUrl&) { return QtFuture::makeReadyFuture(true); });
    if (client == QLatin1String("Google sign-in: code exchange")) {
        return {service, describe(service->exchangeCodeForTokens(QStringLiteral("code"),
                                                                 QStringLiteral("http://127.0.0.1:1"),
                                                                 QStringLiteral("verifier")))};
    }
    return {service, describe(service->refreshAccessToken())};
}

} // namespace

class JsonHttpClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void givesTheAnswerOrTheFailure_data() {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<Kind>>("failure");
        QTest::addColumn<bool>("jsonObject");

        QTest::newRow("200 with a JSON object")
            << Scenario::respond << 200 << QByteArray(R"({"id":"p1"})") << std::optional<Kind>() << true;
        QTest::newRow("404 with text")
            << Scenario::respond << 404 << QByteArray("not here") << std::optional<Kind>() << false;
        QTest::newRow("200 that is not UTF-8")
            << Scenario::respond << 200 << QByteArray("{\"x\":\"\xff\"}") << std::optional<Kind>() << false;
        // nlohmann stops reading at a NUL as at the end of a C string; what follows it was ignored.
        QTest::newRow("200 with a JSON object, then a NUL and bytes that are not UTF-8")
            << Scenario::respond << 200 << (QByteArray(R"({"id":"p1"})") + '\0' + ":\xff")
            << std::optional<Kind>() << false;
        QTest::newRow("302 is not followed")
            << Scenario::respond << 302 << QByteArray("{}") << std::optional<Kind>() << true;
        QTest::newRow("refused") << Scenario::refuse << 0 << QByteArray() << std::optional(Kind::refused)
                                 << false;
        QTest::newRow("no answer in time")
            << Scenario::hang << 0 << QByteArray() << std::optional(Kind::timedOut) << false;
    }

    // The release build crashed in the time-out row of every provider's test while this was the
    // providers' own frame: the reply and its manager were deleted inside the reply's signal.
    void givesTheAnswerOrTheFailure() {
        QFETCH(Scenario, scenario);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<Kind>, failure);
        QFETCH(bool, jsonObject);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        if (scenario == Scenario::respond)
            server.enqueue(
                Reply::json(status, body).withHeader("Location", server.url("/elsewhere").toEncoded()));
        else if (scenario == Scenario::hang)
            server.enqueue(Reply::hang());
        JsonHttpClient::Request request;
        request.url =
            scenario == Scenario::refuse ? LoopbackHttpServer::refusedUrl() : server.url("/v1/things");
        request.headers = {{"Content-Type", "application/json"}};
        request.body = R"({"q":1})";
        if (scenario == Scenario::hang)
            request.timeout = std::chrono::milliseconds(300);

        Landing outcome;
        const auto sending = sendThenDestroy(std::make_unique<JsonHttpClient>(), request, &outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.finished, 20000);
        // Whatever Qt still has posted for the reply and the manager runs now, after both went.
        QTest::qWait(50);

        if (failure) {
            QVERIFY(outcome.failure);
            QCOMPARE(outcome.failure->kind, *failure);
            QVERIFY(!outcome.failure->description.isEmpty());
            if (*failure == Kind::timedOut)
                QCOMPARE(outcome.failure->description, QStringLiteral("The request timed out."));
            return;
        }
        QVERIFY(outcome.answer);
        QCOMPARE(outcome.answer->status, status);
        QCOMPARE(outcome.answer->body, body);
        QCOMPARE(outcome.answer->isJsonObject(), jsonObject);
        if (jsonObject && status == 200)
            QCOMPARE(outcome.answer->string("id"), std::optional(QStringLiteral("p1")));
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.lastRequest().method, "POST");
        QCOMPARE(server.lastRequest().body, "{\"q\":1}");
    }

    void bodyTextIsTheBodyOrTheFallback_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTF-8") << QByteArray("Gr\xc3\xbc\xc3\x9f Gott") << QStringLiteral("Grüß Gott");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("a byte that is not UTF-8")
            << QByteArray("bad \xff here") << QStringLiteral("fallback");
        // A decoder with state kept the cut-off character back for more input and gave the rest.
        QTest::newRow("a character cut off at the end")
            << QByteArray("\"{drror notel\xc7") << QStringLiteral("fallback");
    }

    void bodyTextIsTheBodyOrTheFallback() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(JsonHttpClient::bodyText(body, QStringLiteral("fallback")), expected);
    }

    void aClientDestroyedInFlightEndsItsCall_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("description");
        const QString cancelled = QStringLiteral("Network error: The request was cancelled.");
        for (const char* client : {"Anthropic", "OpenAI", "Ollama chat", "Notion", "Linear",
                                   "Google sign-in: code exchange", "Google sign-in: token refresh"})
            QTest::newRow(client) << QString::fromLatin1(client) << cancelled;
        QTest::newRow("Ollama model list")
            << QStringLiteral("Ollama model list") << QStringLiteral("0 models");
    }

    // The window that owns an exporter or the sign-in may close while it waits for an answer; the
    // request ends then, and the call that waited touches nothing of the client it lost.
    void aClientDestroyedInFlightEndsItsCall() {
        QFETCH(QString, client);
        QFETCH(QString, description);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // Far beyond the wait below: only the abort can end the call in time.
        server.setDefaultReply(Reply::json(200, "{}").withDelay(60000));

        CallInFlight call = startCall(client, server.baseUrl());
        std::optional<QString> outcome;
        const auto recording = record(std::move(call.description), &outcome);
        QVERIFY(server.waitForRequestCount(1, std::chrono::seconds(10)));
        QVERIFY(!outcome);

        call.client.reset();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
        QCOMPARE(*outcome, description);
        QTest::qWait(50);
        QCOMPARE(server.requestCount(), 1);
    }
};

NUVRA_TEST(JsonHttpClientTest)
#include "JsonHttpClientTest.moc"
