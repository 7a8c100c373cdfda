#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>

// Stands in for a provider's or a service's web API so that the real clients, with their own
// QNetworkAccessManager, can be tested without the internet. It listens on 127.0.0.1 only and
// speaks plain HTTP/1.1: keep-alive, Content-Length and chunked request bodies, binary payloads.
//
// Every complete request is recorded, then answered by the first of: the queue of scripted replies,
// the handler, the default reply. The default reply is a 404 so that a client that sends more
// requests than the test scripted fails visibly rather than reading an accidental success.
//
// The server lives in the thread that created it, so that thread's event loop must run while a client
// waits for an answer (QCoro::waitFor and QTest::qWait run it).
namespace nuvra::test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method;
    // The request target exactly as sent, query string and percent-encoding included.
    QByteArray path;
    // Names as sent, in the order sent; trailers of a chunked body come last.
    HttpHeaders headers;
    // With any chunked transfer coding removed.
    QByteArray body;
    // Which connection carried the request, counting from 1 in the order they were accepted.
    int connection = 0;

    // Case-insensitive; repeated fields are joined with ", " as HTTP defines. Empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The path without the query string, decoded, e.g. "/v1/messages".
    QString pathOnly() const;
    // The decoded value of one query parameter, empty when absent.
    QString queryItem(const QString& name) const;

    // Null when the body is not JSON.
    QJsonDocument json() const;
    // Keeps member order and number forms; discarded (is_discarded()) when the body is not JSON.
    nlohmann::ordered_json orderedJson() const;
};

struct Reply {
    enum class Action {
        Respond,
        // Never answer and keep the connection open, for time-out tests.
        Hang,
        // Drop the connection without an answer. Qt's client resends a request once when the
        // connection drops before any answer, so a test that wants the client to see the error
        // makes this the default reply (or queues it twice).
        Close,
    };

    int status = 200;
    QByteArray body;
    // Content-Length and Connection are the server's own and are dropped from here.
    HttpHeaders headers{{"Content-Type", "application/json"}};
    // Waits this long before answering (or closing).
    int delayMs = 0;
    Action action = Action::Respond;
    // Sends the body one byte at a time, this long apart, after the head: a server never quiet for
    // long, yet never done, with its length announced. 0 sends it at once.
    int trickleMs = 0;
    // Sends the body in chunked transfer coding, so the client learns its size only at its end.
    bool chunked = false;

    static Reply json(int status, QByteArray body);
    static Reply text(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static Reply hang();
    static Reply closeConnection();

    // Replaces a header of the same name (case-insensitive) or adds it.
    Reply withHeader(QByteArray name, QByteArray value) &&;
    Reply withDelay(int milliseconds) &&;
    Reply withTrickle(int milliseconds) &&;
    Reply withChunkedBody() &&;
};

class LoopbackHttpServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1 with a port the system picks.
    bool listen();
    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    QUrl baseUrl() const;
    // The base URL with a path (and query) appended: url("/v1/models?limit=5").
    QUrl url(const QString& pathAndQuery) const;

    void enqueue(Reply reply);
    qsizetype queuedReplyCount() const;
    void setDefaultReply(Reply reply);
    // Answers what the queue does not; an empty handler leaves it to the default reply.
    void setHandler(Handler handler);

    QList<RecordedRequest> requests() const;
    // A default-constructed request when none has arrived.
    RecordedRequest lastRequest() const;
    qsizetype requestCount() const;
    void clearRequests();
    // For clients that fire requests without handing the test anything to await.
    bool waitForRequestCount(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Connections accepted since listen(), open or not.
    int connectionCount() const;

    // A URL on 127.0.0.1 whose port nothing listens on, for "connection refused" cases.
    static QUrl refusedUrl();

Q_SIGNALS:
    // Emitted when a request is complete, before it is answered.
    void requestReceived(const nuvra::test::RecordedRequest& request);

private:
    class Connection;
    friend class Connection;

    Reply replyFor(const RecordedRequest& request);
    void record(const RecordedRequest& request);

    QTcpServer* m_server;
    std::deque<Reply> m_queue;
    Reply m_defaultReply;
    Handler m_handler;
    QList<RecordedRequest> m_requests;
    int m_connectionCount = 0;
};

} // namespace nuvra::test
