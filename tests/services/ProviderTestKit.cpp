/*
 * Builds and runs a table of cases that checks how an AI client turns a server's behaviour into a
 * reply text or an error. A test's data slot calls addMappingColumns first, then adds its own rows
 * and the common ones; its test slot hands a client maker to checkMappingRow. That function
 * fetches one row, sets up a loopback server to match the scenario, sends one message and compares
 * the flattened result with the row. The column names and their order tie the functions together,
 * so a new column has to be added in the columns, in the row and in the fetches alike.
 */
#include "ProviderTestKit.h"

#include "Await.h"

#include <QStringDecoder>
#include <QTest>

namespace nuvra::test {

using Kind = AIProviderError::Kind;

// Must run before the first row is added. The order here is the order in which addMappingRow
// streams its values, and the names are those checkMappingRow fetches.
void addMappingColumns() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<QString>>("expectedText");
    QTest::addColumn<Kind>("expectedKind");
    QTest::addColumn<QString>("expectedDescription");
}

void addMappingRow(const QString& client, const char* name, Scenario scenario, int status,
                   const QByteArray& body, std::optional<QString> text, Kind kind,
                   const QString& description) {
    // The client's name goes in front so that rows of several clients can share one table and
    // still be told apart.
    const QString rowName =
        client.isEmpty() ? QString::fromUtf8(name) : client + QStringLiteral(": ") + QString::fromUtf8(name);
    // A row with an expected text gets an empty description, as success has none. A failure row
    // without a description gets the invalidResponse wording, which is why the unusable 200
    // replies below need not spell it out.
    QTest::newRow(qPrintable(rowName))
        << client << scenario << status << body << text << kind
        << (text                    ? QString()
            : description.isEmpty() ? AIProviderError::invalidResponse().errorDescription()
                                    : description);
}

// What differs between clients comes in as parameters: how a refused connection is reported, and
// the name that opens the time-out messages.
void addCommonMappingRows(const QString& client, Kind refusedKind, const QString& refusedDescription,
                          const QString& serviceName) {
    // Used for two statuses on purpose: 401 replaces it with fixed advice, while 403 shows it
    // verbatim.
    const QByteArray jsonError =
        R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
    addMappingRow(client, "401 with a JSON error", Scenario::respond, 401, jsonError, std::nullopt,
                  Kind::httpError, QStringLiteral("Invalid API key. Check your key in Settings > AI."));
    addMappingRow(client, "429", Scenario::respond, 429, "slow down", std::nullopt, Kind::httpError,
                  QStringLiteral("Rate limited. Wait a moment and try again."));
    addMappingRow(client, "403 shows the body unparsed", Scenario::respond, 403, jsonError, std::nullopt,
                  Kind::httpError, QStringLiteral("API error (403): ") + QString::fromUtf8(jsonError));
    addMappingRow(client, "500 with an empty body", Scenario::respond, 500, "", std::nullopt, Kind::httpError,
                  QStringLiteral("API error (500): "));
    // These bytes are not valid UTF-8, so a fixed text takes the place of the body. The space
    // after \xfe also ends the hex escape, which would otherwise swallow the letters of "bad".
    addMappingRow(client, "503 not UTF-8", Scenario::respond, 503, "\xff\xfe bad \xc3", std::nullopt,
                  Kind::httpError, QStringLiteral("API error (503): Unknown error"));
    addMappingRow(client, "407 is a status like any other", Scenario::respond, 407, "proxy?", std::nullopt,
                  Kind::httpError, QStringLiteral("API error (407): proxy?"));
    addMappingRow(client, "201 is not success", Scenario::respond, 201, "{}", std::nullopt, Kind::httpError,
                  QStringLiteral("API error (201): {}"));
    addMappingRow(client, "302 is not followed", Scenario::respond, 302, "moved", std::nullopt,
                  Kind::httpError, QStringLiteral("API error (302): moved"));
    addMappingRow(client, "200 HTML page", Scenario::respond, 200, "<html><body>Service down</body></html>",
                  std::nullopt);
    addMappingRow(client, "200 empty body", Scenario::respond, 200, "", std::nullopt);
    addMappingRow(client, "200 JSON array", Scenario::respond, 200, "[]", std::nullopt);
    // The JSON around the string is well formed; the bytes inside it are what make the reply
    // invalid.
    addMappingRow(client, "200 not UTF-8", Scenario::respond, 200, "{\"x\":\"\xff\xfe\"}", std::nullopt);
    addMappingRow(client, "refused connection", Scenario::refuse, 0, {}, std::nullopt, refusedKind,
                  refusedDescription);
    // A server that took the request and stays silent is up: it is slow, not unreachable.
    addMappingRow(client, "no answer in time", Scenario::hang, 0, {}, std::nullopt, Kind::timedOut,
                  serviceName + QStringLiteral(" did not answer within 0.4 s."));
    // A trickle keeps the time-out from ever tripping; the whole exchange has the same time.
    addMappingRow(client, "a reply that trickles in", Scenario::trickle, 200, {}, std::nullopt,
                  Kind::timedOut, serviceName + QStringLiteral(" did not answer within 1.5 s."));
    // The service answered, at length: nothing about the network to check.
    const QString tooLarge =
        QStringLiteral("The AI service's answer was larger than 4 MB, so it was refused.");
    // The two large replies differ in whether a length is announced. The limit has to hold for the
    // chunked one too, where the size shows only as data arrives.
    addMappingRow(client, "a reply of 50 MB", Scenario::huge, 200, {}, std::nullopt, Kind::replyTooLarge,
                  tooLarge);
    addMappingRow(client, "a reply over 4 MB of unknown length", Scenario::hugeChunked, 200, {}, std::nullopt,
                  Kind::replyTooLarge, tooLarge);
}

// Flattens a result so that a row can be checked field by field. The text stays unset on failure,
// which keeps an empty reply distinct from none.
Outcome outcomeOf(const Result<QString>& result) {
    Outcome outcome;
    if (result) {
        outcome.text = result.value();
        return outcome;
    }
    outcome.description = result.error().description();
    // An error of another type leaves the kind unset, so it fails the kind comparison in
    // checkMappingRow while its description is still there to read.
    if (const auto* error = result.error().as<AIProviderError>()) {
        outcome.errorKind = error->kind();
        outcome.statusCode = error->statusCode();
        outcome.body = error->body();
    }
    return outcome;
}

// A failing QVERIFY or QCOMPARE returns from this function but not from its caller, so a test slot
// should do nothing after calling it. The time-outs set below, 400 and 1500 ms, appear as 0.4 s
// and 1.5 s in the expected messages and must change together with them.
void checkMappingRow(const ClientMaker& makeClient) {
    QFETCH(QString, client);
    QFETCH(Scenario, scenario);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(std::optional<QString>, expectedText);
    QFETCH(Kind, expectedKind);
    QFETCH(QString, expectedDescription);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    switch (scenario) {
    case Scenario::respond:
        server.enqueue(Reply::json(status, body));
        break;
    case Scenario::hang:
        server.enqueue(Reply::hang());
        break;
    // Nothing is queued: the client is given a refusing address instead of this server's, and the
    // request count at the end must stay 0.
    case Scenario::refuse:
        break;
    case Scenario::huge:
        // Leading spaces are legal in JSON, so the body is valid and its size alone can cause the
        // refusal. The chunked reply below works the same way with 5 MB, one above the limit.
        server.enqueue(Reply::json(200, QByteArray(50 * 1024 * 1024, ' ') + "{}"));
        break;
    case Scenario::hugeChunked:
        server.enqueue(Reply::json(200, QByteArray(5 * 1024 * 1024, ' ') + "{}").withChunkedBody());
        break;
    case Scenario::trickle:
        // 1002 bytes of valid JSON sent bit by bit, so the reply fails for taking too long and not
        // for its content.
        server.enqueue(Reply::json(200, QByteArray(1000, ' ') + "{}").withTrickle(100));
        break;
    }
    auto provider = makeClient(client, scenario == Scenario::refuse ? LoopbackHttpServer::refusedUrl()
                                                                    : server.baseUrl());
    // Short only where the server stays silent: a busy machine may well take longer to answer.
    if (scenario == Scenario::hang)
        provider->setTimeout(std::chrono::milliseconds(400));
    else if (scenario == Scenario::trickle)
        provider->setTimeout(std::chrono::milliseconds(1500));

    const Outcome outcome = outcomeOf(awaitTask(provider->sendMessage(
        QStringLiteral("You are terse."), QStringLiteral("Say hi"), QStringLiteral("some-model"))));
    if (expectedText) {
        // Checked before the text so that an unexpected failure prints its error message rather
        // than just a missing text.
        QCOMPARE(outcome.description, QString());
        QCOMPARE(outcome.text, expectedText);
    } else {
        QCOMPARE(outcome.text, std::nullopt);
        QCOMPARE(outcome.errorKind, std::optional(expectedKind));
        QCOMPARE(outcome.description, expectedDescription);
        if (expectedKind == Kind::httpError) {
            // The whole body goes with the error, also where the message leaves it out (401, 429).
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // Storing the result as a QString forces the decoding, which has to happen before
            // hasError() is asked below. For the 503 row it reports an error, and the expected
            // body becomes "Unknown error".
            const QString text = decoder(body);
            QCOMPARE(outcome.statusCode, status);
            QCOMPARE(outcome.body, decoder.hasError() ? QStringLiteral("Unknown error") : text);
        }
    }
    // Exactly one request shows that the client neither retries after an error nor follows the
    // 302.
    QCOMPARE(server.requestCount(), scenario == Scenario::refuse ? 0 : 1);
}

} // namespace nuvra::test
