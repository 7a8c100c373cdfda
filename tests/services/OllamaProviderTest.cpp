// The Ollama client against a loopback server standing in for a local Ollama server.
#include "Await.h"
#include "LoopbackHttpServer.h"
#include "ProviderTestKit.h"
#include "TestRunner.h"

#include "services/OllamaProvider.h"

#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Kind = AIProviderError::Kind;

// The macro specialises a Qt template, so it stands at global scope, outside the anonymous
// namespace below. The list type is then usable as a data column and in QFETCH.
Q_DECLARE_METATYPE(QList<nuvra::AIModel>)

namespace {

// Has the shape checkMappingRow calls to build a client. The client name is ignored because this
// table holds one client, and its rows pass an empty name.
std::unique_ptr<WebAIProvider> makeOllama(const QString&, const QUrl& baseUrl) {
    return std::make_unique<OllamaProvider>(baseUrl.toString());
}

// The display name is passed in rather than derived from the id, so a row states the shortened
// name itself instead of repeating the rule under test.
AIModel ollamaModel(const char* id, const char* displayName) {
    return {QString::fromUtf8(id), QString::fromUtf8(displayName), QStringLiteral("ollama")};
}

// Compared character for character with the error's description, so a change of wording in the
// client has to be made here too.
const QString unavailable = QStringLiteral("Ollama is not available. Check that it's running.");

} // namespace

// Qt Test runs a slot ending in _data first and then the slot of the same name once for each row.
// The slots that need a server start their own, so no queued reply or recorded request carries
// over to another row.
class OllamaProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsTheChatRequest_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("address as entered") << QString() << QByteArray("/api/chat");
        // Joined as text, then Qt's HTTP stack folds the doubled slash before sending.
        QTest::newRow("address with a trailing slash") << QStringLiteral("/") << QByteArray("/api/chat");
    }

    void sendsTheChatRequest() {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, target);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // Queued before the request goes out, since awaitTask hands back the finished result and
        // leaves no later moment to supply an answer.
        server.enqueue(Reply::json(
            200, R"({"model":"llama3.2","message":{"role":"assistant","content":"Hi"},"done":true})"));

        OllamaProvider provider(server.baseUrl().toString() + suffix);
        const auto reply = awaitTask(provider.sendMessage(
            QStringLiteral("Be brief."), QStringLiteral("Hello"), QStringLiteral("llama3.2:latest")));
        // A failure turns into an empty string here, so it shows as a mismatch with "Hi" rather
        // than as a read of a value that isn't there.
        QCOMPARE(reply.valueOr(QString()), QStringLiteral("Hi"));

        QCOMPARE(server.requestCount(), 1);
        const auto request = server.lastRequest();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.path, target);
        QCOMPARE(request.header("Content-Type"), "application/json");
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("x-api-key"));
        // The ordered type keeps members as inserted, so comparing the dumps also pins their
        // order: model, messages, stream. The plain json type sorts its keys and would hide a
        // change of order.
        const nlohmann::ordered_json expected = {
            {"model", "llama3.2:latest"},
            {"messages", nlohmann::ordered_json::array({
                             {{"role", "system"}, {"content", "Be brief."}},
                             {{"role", "user"}, {"content", "Hello"}},
                         })},
            {"stream", false},
        };
        QCOMPARE(QString::fromStdString(request.orderedJson().dump()),
                 QString::fromStdString(expected.dump()));
    }

    void mapsTheAnswer_data() {
        addMappingColumns();
        // The trailing newline is expected back, so the client must not trim the answer.
        addMappingRow({}, "good reply", Scenario::respond, 200,
                      R"({"message":{"content":"Sure.\n"},"done":true})", QStringLiteral("Sure.\n"));
        // An empty QString is still a value inside the optional, so checkMappingRow takes its
        // success branch; std::nullopt is what marks a row as a failure.
        addMappingRow({}, "empty content is a reply", Scenario::respond, 200, R"({"message":{"content":""}})",
                      QString());
        // A 200 status with an error member is judged by the absent message. The server's own text
        // is not expected in the description; addMappingRow fills in that of invalidResponse.
        addMappingRow({}, "no message", Scenario::respond, 200, R"({"error":"model not found"})",
                      std::nullopt);
        addMappingRow({}, "404 passes the body on", Scenario::respond, 404,
                      R"({"error":"model 'x' not found"})", std::nullopt, Kind::httpError,
                      QStringLiteral(R"(API error (404): {"error":"model 'x' not found"})"));
        addCommonMappingRows({}, Kind::serviceUnavailable, unavailable, QStringLiteral("Ollama"));
    }

    void mapsTheAnswer() { checkMappingRow(makeOllama); }

    void anAddressThatIsNoURLFailsCleanly() {
        // The space makes the host invalid, so there is no address to contact and no server is
        // started. The two calls differ in how they fail: sendMessage gives an error, fetchModels
        // an empty list.
        OllamaProvider provider(QStringLiteral("http://exa mple:11434"));
        const auto outcome = outcomeOf(
            awaitTask(provider.sendMessage(QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("m"))));
        QCOMPARE(outcome.errorKind, std::optional(Kind::serviceUnavailable));
        QCOMPARE(awaitTask(provider.fetchModels()), QList<AIModel>());
    }

    void listsTheInstalledModels_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<AIModel>>("expected");
        // Just the ":latest" tag is cut from the display name, while the id keeps it:
        // "llama3.2:latest" shows as "llama3.2", but "qwen2.5:7b" stays whole. A bare ":latest" is
        // still listed, with an empty display name.
        QTest::newRow("names with tags")
            << QByteArray(R"({"models":[{"name":"llama3.2:latest","size":1},)"
                          R"({"name":"qwen2.5:7b"},{"name":":latest"}]})")
            << QList<AIModel>{ollamaModel("llama3.2:latest", "llama3.2"),
                              ollamaModel("qwen2.5:7b", "qwen2.5:7b"), ollamaModel(":latest", "")};
        // A missing name and the number 7 each drop their own entry. The rest keep the server's
        // order, b before a, so the list is not sorted.
        QTest::newRow("entries without a name are skipped")
            << QByteArray(R"({"models":[{"model":"x"},{"name":"b"},{"name":7},{"name":"a"}]})")
            << QList<AIModel>{ollamaModel("b", "b"), ollamaModel("a", "a")};
        QTest::newRow("empty list") << QByteArray(R"({"models":[]})") << QList<AIModel>();
        QTest::newRow("no models member") << QByteArray(R"({"other":[]})") << QList<AIModel>();
        // Stricter than a missing name: one entry that is not an object empties the whole list,
        // even though "b" is well formed.
        QTest::newRow("models not objects")
            << QByteArray(R"({"models":["a",{"name":"b"}]})") << QList<AIModel>();
        QTest::newRow("not JSON") << QByteArray("<html></html>") << QList<AIModel>();
        // The NUL is added as a char because a QByteArray built from a plain literal ends at the
        // first NUL. The part before it is a complete list, so the empty result shows that the
        // entire body has to parse.
        QTest::newRow("list followed by a NUL and more")
            << (QByteArray(R"({"models":[{"name":"a"}]})") + '\0' + "}") << QList<AIModel>();
    }

    void listsTheInstalledModels() {
        QFETCH(QByteArray, body);
        QFETCH(QList<AIModel>, expected);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(Reply::json(200, body));
        OllamaProvider provider(server.baseUrl().toString());
        QCOMPARE(awaitTask(provider.fetchModels()), expected);
        const auto request = server.lastRequest();
        QCOMPARE(request.method, "GET");
        QCOMPARE(request.path, "/api/tags");
        QVERIFY(request.body.isEmpty());
    }

    void anUnreachableOrFailingServerListsNothing_data() {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<int>("status");
        // The status 0 is a filler for the rows in which no reply is sent.
        QTest::newRow("refused") << Scenario::refuse << 0;
        QTest::newRow("no answer in time") << Scenario::hang << 0;
        QTest::newRow("500") << Scenario::respond << 500;
    }

    void anUnreachableOrFailingServerListsNothing() {
        QFETCH(Scenario, scenario);
        QFETCH(int, status);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // The 500 reply carries a valid model list, so an empty result proves that the status
        // decides and not the body. In the refused row the reply stays queued, as the client gets
        // another address.
        server.enqueue(scenario == Scenario::hang ? Reply::hang()
                                                  : Reply::json(status, R"({"models":[{"name":"a"}]})"));
        OllamaProvider provider(
            (scenario == Scenario::refuse ? LoopbackHttpServer::refusedUrl() : server.baseUrl()).toString());
        // Has to be set before fetchModels. It keeps the silent-server row down to about 0.4
        // seconds.
        provider.setModelListTimeout(std::chrono::milliseconds(400));
        QCOMPARE(awaitTask(provider.fetchModels()), QList<AIModel>());
    }
};

NUVRA_TEST(OllamaProviderTest)
#include "OllamaProviderTest.moc"
