/*
 * Exercises LoopbackHttpServer from the client's side, mostly through QNetworkAccessManager and,
 * for framing which that client does not produce, through a plain QTcpSocket. send() and get()
 * turn a finished network reply into a plain Response, which the slots check along with what the
 * server recorded. Server and client share the test's thread, so waiting for an answer must run
 * the event loop, as QCoro::waitFor(), QTest::qWait() and QTRY_COMPARE do; a blocking wait would
 * leave the server idle. The last slot checks instead how TemporaryHome changes the environment
 * and puts it back.
 */
#include "LoopbackHttpServer.h"
#include "TemporaryHome.h"
#include "TestRunner.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QDir>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace nuvra::test;

namespace {

// What is kept of a reply after its QNetworkReply is deleted. The status stays 0 when no HTTP
// answer came.
struct Response {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [fieldName, value] : headers) {
            // The first field of that name wins; repeated fields are not joined as they are in
            // RecordedRequest::header().
            if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// Request, verb and body are taken by value, because the coroutine is suspended while its caller
// may already have dropped its arguments. The manager is a reference and must live until the task
// ends.
QCoro::Task<Response> send(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray verb = "GET",
                           QByteArray body = {}) {
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb, body));
    // Resumes once the reply has finished, with or without an error, so the lines below serve both
    // outcomes.
    co_await reply.get();
    Response response;
    response.error = reply->error();
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.contentType = reply->rawHeader("Content-Type");
    // An aborted reply, such as one that ran into the transfer time-out, is closed and has nothing
    // to read.
    if (reply->isOpen())
        response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

Response get(QNetworkAccessManager& manager, const QUrl& url) {
    // Waits in a nested event loop, which is also what lets the server answer.
    return QCoro::waitFor(send(manager, QNetworkRequest(url)));
}

} // namespace

// A slot that needs a server builds its own, on a fresh port and with an empty record, so the
// slots do not depend on their order.
class LoopbackHttpServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void postIsRecordedExactly() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultReply(Reply::json(200, "{}"));
        QSignalSpy received(&server, &LoopbackHttpServer::requestReceived);

        // Member order is not alphabetical, so a re-serialising recorder would show up below.
        const QByteArray body =
            R"({"model":"m-1","max_tokens":64,"messages":[{"role":"user","content":"Hi"}]})";
        // The encoded space tells the two views apart: the raw path must keep "%20" while
        // queryItem() returns a real space.
        QNetworkRequest request(server.url(QStringLiteral("/v1/messages?beta=true&q=a%20b")));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("x-api-key", "sk-test");
        request.setRawHeader("anthropic-version", "2023-06-01");
        QNetworkAccessManager manager;
        const auto response = QCoro::waitFor(send(manager, request, "POST", body));
        QCOMPARE(response.error, QNetworkReply::NoError);

        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(received.count(), 1);
        const auto recorded = server.lastRequest();
        // The spy's first argument is the request as the signal carried it, which must be the one
        // the list holds.
        QCOMPARE(received.first().first().value<RecordedRequest>().path, recorded.path);
        QCOMPARE(recorded.method, "POST");
        QCOMPARE(recorded.path, "/v1/messages?beta=true&q=a%20b");
        QCOMPARE(recorded.pathOnly(), QStringLiteral("/v1/messages"));
        QCOMPARE(recorded.queryItem(QStringLiteral("q")), QStringLiteral("a b"));
        // The names are asked for in another case than they were set in, because HTTP header names
        // ignore case.
        QCOMPARE(recorded.header("X-API-Key"), "sk-test");
        QCOMPARE(recorded.header("ANTHROPIC-VERSION"), "2023-06-01");
        QCOMPARE(recorded.header("content-type"), "application/json");
        QCOMPARE(recorded.header("Content-Length"), QByteArray::number(body.size()));
        // An absent header must be told apart from an empty one, which header() alone cannot do.
        QVERIFY(!recorded.hasHeader("Authorization"));
        QVERIFY(recorded.header("Authorization").isEmpty());
        QCOMPARE(recorded.body, body);
        QCOMPARE(recorded.json()["max_tokens"].toInt(), 64);
        // dump() without arguments writes compact JSON, so the text equals the body only when the
        // member order survived parsing.
        QCOMPARE(QByteArray::fromStdString(recorded.orderedJson().dump()), body);
    }

    void queuedRepliesComeBackInOrder() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // The three replies differ in status, type and extra headers, so a swapped pair would show
        // in the checks below.
        server.enqueue(Reply::json(201, R"({"id":"first"})").withHeader("X-Request-Id", "r-1"));
        server.enqueue(Reply::text(429, "slow down").withHeader("Retry-After", "7"));
        server.enqueue(Reply::json(204, {}));
        QCOMPARE(server.queuedReplyCount(), 3);

        QNetworkAccessManager manager;
        const auto first = get(manager, server.url(QStringLiteral("/1")));
        QCOMPARE(first.status, 201);
        QCOMPARE(first.contentType, "application/json");
        QCOMPARE(first.header("X-Request-Id"), "r-1");
        QCOMPARE(first.body, R"({"id":"first"})");

        const auto second = get(manager, server.url(QStringLiteral("/2")));
        QCOMPARE(second.status, 429);
        QCOMPARE(second.contentType, "text/plain; charset=utf-8");
        QCOMPARE(second.header("Retry-After"), "7");
        QCOMPARE(second.body, "slow down");

        // A 204 reply announces no length and has no body, yet the client must see it as complete
        // and without an error.
        const auto third = get(manager, server.url(QStringLiteral("/3")));
        QCOMPARE(third.error, QNetworkReply::NoError);
        QCOMPARE(third.status, 204);
        QVERIFY(third.body.isEmpty());
        QCOMPARE(server.queuedReplyCount(), 0);

        // Once the script runs out, an extra request must not look like a success.
        const auto unscripted = get(manager, server.url(QStringLiteral("/4")));
        QCOMPARE(unscripted.status, 404);

        server.setDefaultReply(Reply::json(200, R"({"ok":true})"));
        QCOMPARE(get(manager, server.url(QStringLiteral("/5"))).body, R"({"ok":true})");

        QCOMPARE(server.requestCount(), 5);
        // Index 1 is the second request, as the list keeps the order of arrival.
        QCOMPARE(server.requests().at(1).path, "/2");
        server.clearRequests();
        QCOMPARE(server.requestCount(), 0);
        // With the list empty, lastRequest() returns a default-constructed request, whose method
        // is empty.
        QCOMPARE(server.lastRequest().method, QByteArray());
    }

    void handlerAnswersWhatTheQueueDoesNot() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const RecordedRequest& request) {
            if (request.pathOnly() == QLatin1String("/suggest"))
                return Reply::json(200, R"({"suggestions":["Ask about the budget"]})");
            if (request.pathOnly() == QLatin1String("/summary"))
                return Reply::json(200, R"({"summary":"Short meeting."})");
            return Reply::json(400, "{}");
        });
        // The queue is asked before the handler, so this 503 answers the first request although
        // the handler knows its path.
        server.enqueue(Reply::json(503, R"({"error":"overloaded"})"));

        QNetworkAccessManager manager;
        QCOMPARE(get(manager, server.url(QStringLiteral("/summary"))).status, 503);
        QCOMPARE(get(manager, server.url(QStringLiteral("/suggest"))).body,
                 R"({"suggestions":["Ask about the budget"]})");
        // The handler compares pathOnly(), so the query string does not change which reply is
        // chosen.
        QCOMPARE(get(manager, server.url(QStringLiteral("/summary?x=1"))).body,
                 R"({"summary":"Short meeting."})");
        QCOMPARE(get(manager, server.url(QStringLiteral("/other"))).status, 400);
    }

    void largeBinaryBodyRoundTrips() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const RecordedRequest& request) {
            // Echoes the body, so one exchange tests both directions.
            return Reply::text(200, request.body, "application/octet-stream");
        });

        // Every byte value, 0xFF and lone continuation bytes included, so nothing may treat it as text.
        QByteArray payload(3 * 1024 * 1024, Qt::Uninitialized);
        // As 7 is odd, i * 7 runs through all 256 values in each block of 256 bytes, and i / 256
        // shifts the next block by one: index 0 gives 0, index 1 gives 7 and index 256 gives 1793
        // % 256 = 1. Neighbouring blocks therefore differ, and a lost or swapped one is noticed.
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char((i * 7 + i / 256) % 256);

        QNetworkRequest request(server.url(QStringLiteral("/upload")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        QNetworkAccessManager manager;
        const auto response = QCoro::waitFor(send(manager, request, "PUT", payload));
        QCOMPARE(response.error, QNetworkReply::NoError);
        // The sizes are compared first, so a truncated body fails with both numbers shown.
        QCOMPARE(server.lastRequest().body.size(), payload.size());
        QVERIFY(server.lastRequest().body == payload);
        QCOMPARE(response.body.size(), payload.size());
        QVERIFY(response.body == payload);
    }

    void slowRepliesAndTransferTimeout_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("transferTimeoutMs");
        QTest::addColumn<QNetworkReply::NetworkError>("error");

        // Qt reports its own transfer time-out as a cancelled operation, hence the error expected
        // in the first two rows.
        QTest::newRow("hang") << Reply::hang() << 200 << QNetworkReply::OperationCanceledError;
        QTest::newRow("delayed past the time-out")
            << Reply::json(200, "{}").withDelay(3000) << 200 << QNetworkReply::OperationCanceledError;
        // The time-out is 100 times the delay, so a slow machine does not turn this row into a
        // time-out.
        QTest::newRow("delayed within the time-out")
            << Reply::json(200, "{}").withDelay(100) << 10000 << QNetworkReply::NoError;
    }

    void slowRepliesAndTransferTimeout() {
        QFETCH(Reply, reply);
        QFETCH(int, transferTimeoutMs);
        QFETCH(QNetworkReply::NetworkError, error);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultReply(reply);
        QNetworkRequest request(server.url(QStringLiteral("/slow")));
        request.setTransferTimeout(transferTimeoutMs);
        QNetworkAccessManager manager;
        const auto response = QCoro::waitFor(send(manager, request));
        QCOMPARE(response.error, error);
        // The request is counted even when the client gives up, because the server records it
        // before the delay or the hang begins.
        QCOMPARE(server.requestCount(), 1);
    }

    void droppedConnectionIsANetworkError() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // As the default reply it also meets the client's second attempt; queued once, it would
        // leave that attempt to the 404.
        server.setDefaultReply(Reply::closeConnection());
        QNetworkAccessManager manager;
        const auto response = get(manager, server.url(QStringLiteral("/drop")));
        QCOMPARE(response.error, QNetworkReply::RemoteHostClosedError);
        // No status line arrived, so the status attribute is unset and converts to 0.
        QCOMPARE(response.status, 0);
        // Not an exact count, since the client may send the request again before it reports the
        // error.
        QVERIFY(server.requestCount() >= 1);
    }

    void refusedUrlRefuses() {
        const auto url = LoopbackHttpServer::refusedUrl();
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QNetworkAccessManager manager;
        QCOMPARE(get(manager, url).error, QNetworkReply::ConnectionRefusedError);
    }

    void keepAliveConnectionCarriesBothRequests() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(Reply::json(200, R"({"n":1})"));
        server.enqueue(Reply::json(200, R"({"n":2})"));
        // Both requests must go through the same manager, because it is the manager that keeps the
        // connection for reuse.
        QNetworkAccessManager manager;
        const auto first = get(manager, server.url(QStringLiteral("/a")));
        QCOMPARE(first.header("Connection").toLower(), "keep-alive");
        QCOMPARE(get(manager, server.url(QStringLiteral("/b"))).body, R"({"n":2})");

        QCOMPARE(server.requestCount(), 2);
        // Two requests on one accepted socket show that the server went back to reading after its
        // first answer.
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(server.requests().at(0).connection, 1);
        QCOMPARE(server.requests().at(1).connection, 1);
        QCOMPARE(server.requests().at(1).path, "/b");
    }

    // Qt's client sends neither chunked bodies nor pipelined requests, and its writes rarely split,
    // so these arrive over a plain socket, piece by piece.
    void rawRequestsAreParsed_data() {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArrayList>("bodies");
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<QByteArray>("responseStart");
        QTest::addColumn<int>("delayMs");

        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        // The first piece breaks off inside a header name, so the head has to wait for the second.
        // That one brings 5 of the 11 body bytes, and the third brings the other 6.
        QTest::newRow("length-delimited body split across reads")
            << QByteArrayList{"POST /a HTTP/1.1\r\nHost: x\r\nContent-Le", "ngth: 11\r\n\r\nhello", " world"}
            << QByteArrayList{"hello world"} << QByteArray() << ok << 0;
        // The chunks of 5 and 6 bytes join to "hello world", the extension after the semicolon is
        // dropped, and the field after the zero-size chunk ends up among the headers.
        QTest::newRow("chunked body with extension and trailer")
            << QByteArrayList{"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;name=v\r\nhello\r\n",
                              "6\r\n world\r\n0\r\nX-Checksum: abc\r\n\r\n"}
            << QByteArrayList{"hello world"} << QByteArray("abc") << ok << 0;
        // The size "A" means 10 bytes, but its line is complete only with the second piece. That
        // piece then holds 11 of the 12 bytes needed for data and CRLF, and the last LF comes with
        // the third.
        QTest::newRow("chunks split inside size and CRLF")
            << QByteArrayList{"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nA", "\r\n0123456789\r",
                              "\n0\r\n\r\n"}
            << QByteArrayList{"0123456789"} << QByteArray() << ok << 0;
        // The second request is already in the buffer when the first is answered, so no further
        // readyRead will prompt the server to parse it.
        QTest::newRow("two pipelined requests in one write")
            << QByteArrayList{"GET /1 HTTP/1.1\r\nHost: x\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: "
                              "3\r\n\r\nabc"}
            << QByteArrayList{"", "abc"} << QByteArray() << ok << 0;
        // The second request is parsed when the first answer goes out after 50 ms, and then waits
        // for its own 50 ms.
        QTest::newRow("pipelined request behind a delayed answer")
            << QByteArrayList{"GET /1 HTTP/1.1\r\nHost: x\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: "
                              "3\r\n\r\nabc"}
            << QByteArrayList{"", "abc"} << QByteArray() << ok << 50;
        // The interim answer must come first and be followed directly by the final status line,
        // which is why the expected start holds both.
        QTest::newRow("client that waits for 100 Continue")
            << QByteArrayList{"POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n", "body"}
            << QByteArrayList{"body"} << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n" + ok)
            << 0;
    }

    void rawRequestsAreParsed() {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArrayList, bodies);
        QFETCH(QByteArray, trailer);
        QFETCH(QByteArray, responseStart);
        QFETCH(int, delayMs);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // A delay of 0 is answered synchronously and a positive one through a timer, so the rows
        // cover both ways back into the parser.
        server.setDefaultReply(Reply::text(200, "ok").withDelay(delayMs));

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        // This wait does not run the server, but the system completes the connection for a
        // listening port before the server accepts it.
        QVERIFY(socket.waitForConnected(5000));
        QByteArray received;
        // Collects answers whenever the event loop runs, including during the short waits between
        // the pieces.
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
        for (const auto& piece : pieces) {
            socket.write(piece);
            QVERIFY(socket.waitForBytesWritten(5000));
            // Lets the server read each piece on its own.
            QTest::qWait(20);
        }

        // Requests count as soon as they are complete, which can be before their answers arrive,
        // so the replies get a wait of their own in the next line.
        QVERIFY(server.waitForRequestCount(bodies.size()));
        QTRY_COMPARE(received.count("HTTP/1.1 200 OK"), bodies.size());
        QVERIFY2(received.startsWith(responseStart), received.constData());
        QCOMPARE(server.requestCount(), bodies.size());
        // Matching by index also shows that pipelined requests were taken in the order sent and
        // that none took bytes from its neighbour.
        for (qsizetype i = 0; i < bodies.size(); ++i)
            QCOMPARE(server.requests().at(i).body, bodies.at(i));
        // In the rows without a trailer both sides are empty.
        QCOMPARE(server.lastRequest().header("X-Checksum"), trailer);
        // A rejected request would have closed the connection, so a socket still connected shows
        // that the input was accepted and kept alive.
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    void temporaryHomeSetsAndRestoresEnvironment() {
        const auto savedHome = qgetenv("HOME");
        const auto savedConfig = qgetenv("XDG_CONFIG_HOME");
        // An unset variable and an empty one both read as empty text, so whether it was set is
        // remembered separately.
        const bool configWasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const auto savedState = qgetenv("XDG_STATE_HOME");
        const bool stateWasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        // A failing check returns from the slot at once; the guard still puts the environment back
        // for whatever runs next in this process.
        auto restore = qScopeGuard([&] {
            qputenv("HOME", savedHome);
            configWasSet ? qputenv("XDG_CONFIG_HOME", savedConfig) : qunsetenv("XDG_CONFIG_HOME");
            stateWasSet ? qputenv("XDG_STATE_HOME", savedState) : qunsetenv("XDG_STATE_HOME");
        });
        // Two variables get a value and one is removed, so the checks at the end cover both
        // putting a value back and leaving a variable unset.
        qputenv("HOME", "/nonexistent/original-home");
        qputenv("XDG_CONFIG_HOME", "/nonexistent/original-config");
        qunsetenv("XDG_STATE_HOME");

        // Declared outside the block, because the path is needed after the TemporaryHome is gone.
        QString homePath;
        {
            // The block ends this object's life before the closing checks, which look at what its
            // destructor did.
            TemporaryHome home;
            QVERIFY(home.isValid());
            homePath = home.path();
            QVERIFY(QDir(homePath).exists());
            // Hidden entries are included, as a directory such as .config created in advance would
            // otherwise go unnoticed.
            QVERIFY(QDir(homePath).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
            // QDir::homePath() follows HOME on Unix, so Qt code in this process is redirected as
            // well.
            QCOMPARE(QDir::homePath(), homePath);
            QCOMPARE(qEnvironmentVariable("XDG_CONFIG_HOME"), homePath + QStringLiteral("/.config"));
            QCOMPARE(qEnvironmentVariable("XDG_DATA_HOME"), homePath + QStringLiteral("/.local/share"));
            QCOMPARE(qEnvironmentVariable("XDG_STATE_HOME"), homePath + QStringLiteral("/.local/state"));
            QCOMPARE(qEnvironmentVariable("XDG_CACHE_HOME"), homePath + QStringLiteral("/.cache"));
            QCOMPARE(home.filePath(QStringLiteral(".local/bin/claude")),
                     homePath + QStringLiteral("/.local/bin/claude"));

            // A child process, such as the `claude` command line, sees the same home.
            QProcess shell;
            // printf adds no newline, so the output can be compared with the path without
            // trimming.
            shell.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("printf %s \"$HOME\"")});
            QVERIFY(shell.waitForFinished(5000));
            QCOMPARE(QString::fromLocal8Bit(shell.readAllStandardOutput()), homePath);
        }

        // The values set just before the block must be back, not those the process started with;
        // these return when the guard runs.
        QCOMPARE(qgetenv("HOME"), "/nonexistent/original-home");
        QCOMPARE(qgetenv("XDG_CONFIG_HOME"), "/nonexistent/original-config");
        QVERIFY(!qEnvironmentVariableIsSet("XDG_STATE_HOME"));
        // The directory itself must be gone too, so that a test leaves nothing on the disk.
        QVERIFY(!QDir(homePath).exists());
    }
};

NUVRA_TEST(LoopbackHttpServerTest)
#include "LoopbackHttpServerTest.moc"
