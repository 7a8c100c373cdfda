/*
 * Accepts loopback connections and answers HTTP/1.x requests from a script held in memory. Each
 * accepted socket gets a Connection, which collects bytes in a buffer and moves through its states
 * until a request is complete. It then passes the request to the server's record(), asks
 * replyFor() for the answer and writes it at once, after a delay or byte by byte. The next request
 * on that socket is parsed after the answer has been written. Everything runs on one thread's
 * event loop, so the queue, the handler and the request list are shared without a lock.
 */
#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <optional>

namespace nuvra::test {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether a comma-separated header value (Connection, Transfer-Encoding) lists a token.
bool listsToken(const QByteArray& value, QByteArrayView token) {
    // Whole items are compared, so "close" is found in "Upgrade, close" but not in "closed".
    const auto items = value.split(',');
    for (const auto& item : items) {
        if (sameName(item.trimmed(), token))
            return true;
    }
    return false;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 529:
        return "Overloaded";
    // Clients go by the number, so an unlisted status still makes a complete status line.
    default:
        return "Status";
    }
}

} // namespace

// ---- RecordedRequest

QByteArray RecordedRequest::header(QByteArrayView name) const {
    QByteArray joined;
    bool found = false;
    for (const auto& [fieldName, value] : headers) {
        if (!sameName(fieldName, name))
            continue;
        // The flag decides on the separator, not whether `joined` is empty: the values "" and "b"
        // must give ", b".
        if (found)
            joined += ", ";
        joined += value;
        found = true;
    }
    return joined;
}

bool RecordedRequest::hasHeader(QByteArrayView name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& field) { return sameName(field.first, name); });
}

QString RecordedRequest::pathOnly() const {
    // Cuts at the "?" before decoding, so an encoded one stays part of the path: "/a%3Fb?x=1"
    // gives "/a?b".
    const auto queryStart = path.indexOf('?');
    return QUrl::fromPercentEncoding(queryStart < 0 ? path : path.left(queryStart));
}

QString RecordedRequest::queryItem(const QString& name) const {
    const auto queryStart = path.indexOf('?');
    if (queryStart < 0)
        return {};
    // A "+" stays a plus sign, since QUrlQuery does not read it as a space. Of repeated names the
    // first one counts.
    return QUrlQuery(QString::fromLatin1(path.mid(queryStart + 1))).queryItemValue(name, QUrl::FullyDecoded);
}

QJsonDocument RecordedRequest::json() const {
    return QJsonDocument::fromJson(body);
}

nlohmann::ordered_json RecordedRequest::orderedJson() const {
    // The final false turns a parse error into a discarded value instead of an exception. The end
    // pointer comes from the size, so a zero byte in the body does not cut it short.
    return nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// ---- Reply

Reply Reply::json(int status, QByteArray body) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

Reply Reply::text(int status, QByteArray body, QByteArray contentType) {
    // Starts from json() and swaps its Content-Type, since withHeader() replaces a field of the
    // same name.
    return json(status, std::move(body)).withHeader("Content-Type", std::move(contentType));
}

Reply Reply::hang() {
    Reply reply;
    reply.action = Action::Hang;
    return reply;
}

Reply Reply::closeConnection() {
    Reply reply;
    reply.action = Action::Close;
    return reply;
}

// The && qualifier limits these calls to temporaries and moved replies, so a chain such as
// Reply::json(...).withDelay(5) moves one body along instead of copying it.
Reply Reply::withHeader(QByteArray name, QByteArray value) && {
    // Must come before the append, which moves `name` away while this lambda still refers to it.
    headers.removeIf([&](const auto& field) { return sameName(field.first, name); });
    headers.append({std::move(name), std::move(value)});
    return std::move(*this);
}

Reply Reply::withDelay(int milliseconds) && {
    delayMs = milliseconds;
    return std::move(*this);
}

Reply Reply::withTrickle(int milliseconds) && {
    trickleMs = milliseconds;
    return std::move(*this);
}

Reply Reply::withChunkedBody() && {
    chunked = true;
    return std::move(*this);
}

// ---- Connection

// Reads requests off one socket in order. Requests that arrive while one is still unanswered (a
// pipelining client, or a delayed reply) wait in the buffer, so answers always leave in request order.
class LoopbackHttpServer::Connection : public QObject {
public:
    Connection(LoopbackHttpServer* server, QTcpSocket* socket, int id)
        : QObject(server)
        , m_server(server)
        , m_socket(socket)
        , m_id(id) {
        // The socket arrives as a child of the QTcpServer; as a child of the connection it is
        // deleted together with it.
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer += m_socket->readAll();
            process();
        });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            m_state = State::Closed;
            // Deferred, because abort() in perform() can emit this signal while process() is still
            // running on this object.
            deleteLater();
        });
    }

private:
    // The states up to Trailers parse input. Answering holds parsing back until the reply is
    // written, Hung holds it back for good, and Closed means that the socket is finished with.
    enum class State { Head, FixedBody, ChunkSize, ChunkData, Trailers, Answering, Hung, Closed };

    void process() {
        // A delayed answer resumes parsing when it is sent; this guard keeps that from recursing
        // when the answer went out synchronously from inside this loop.
        if (m_processing)
            return;
        m_processing = true;
        while (step()) {
        }
        m_processing = false;
    }

    // Consumes one piece of the request; false when it needs more data or must stop reading.
    bool step() {
        // Incomplete input leaves the state as it is, so the next readyRead tries the same piece
        // again.
        switch (m_state) {
        case State::Head:
            return readHead();
        case State::FixedBody: {
            // A Content-Length of 0 passes at once and gives an empty body.
            if (m_buffer.size() - m_pos < m_remaining)
                return false;
            m_request.body = m_buffer.mid(m_pos, m_remaining);
            m_pos += m_remaining;
            finishRequest();
            return true;
        }
        case State::ChunkSize: {
            const auto line = takeLine();
            if (!line)
                return false;
            const auto extension = line->indexOf(';');
            bool ok = false;
            // The size is hexadecimal and an extension is cut off first: "A" is 10 and "5;name=v"
            // is 5.
            m_remaining = (extension < 0 ? *line : line->left(extension)).trimmed().toLongLong(&ok, 16);
            if (!ok || m_remaining < 0)
                return reject(400, "Invalid chunk size.");
            m_state = m_remaining == 0 ? State::Trailers : State::ChunkData;
            return true;
        }
        case State::ChunkData: {
            // Waits for the chunk and its closing CRLF together, 12 bytes for a chunk of 10, so
            // that the check below can read both characters.
            if (m_buffer.size() - m_pos < m_remaining + 2)
                return false;
            if (QByteArrayView(m_buffer).sliced(m_pos + m_remaining, 2) != "\r\n")
                return reject(400, "Chunk data is not followed by CRLF.");
            m_request.body += QByteArrayView(m_buffer).sliced(m_pos, m_remaining);
            m_pos += m_remaining + 2;
            m_state = State::ChunkSize;
            return true;
        }
        case State::Trailers: {
            const auto line = takeLine();
            if (!line)
                return false;
            // A blank line ends the trailers; without trailers it follows the zero-size chunk
            // directly.
            if (line->isEmpty()) {
                finishRequest();
                return true;
            }
            if (!addHeaderLine(*line))
                return reject(400, "Malformed trailer field.");
            return true;
        }
        case State::Answering:
        case State::Hung:
        case State::Closed:
            return false;
        }
        return false;
    }

    // Returns the next line without its CRLF and moves m_pos past both. No value means that the
    // CRLF has not arrived yet, which callers must tell apart from an empty line.
    std::optional<QByteArray> takeLine() {
        const auto end = m_buffer.indexOf("\r\n", m_pos);
        if (end < 0)
            return std::nullopt;
        auto line = m_buffer.mid(m_pos, end - m_pos);
        m_pos = end + 2;
        return line;
    }

    bool addHeaderLine(const QByteArray& line) {
        if (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
            // An obsolete folded continuation of the previous field.
            if (m_request.headers.isEmpty())
                return false;
            // "X: a" followed by the line " b" becomes the single value "a b".
            m_request.headers.last().second += ' ' + line.trimmed();
            return true;
        }
        const auto colon = line.indexOf(':');
        // Refuses a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0)
            return false;
        const auto name = line.left(colon);
        // Whitespace in the name, as in "Host : x", is malformed in HTTP.
        if (name.contains(' ') || name.contains('\t'))
            return false;
        m_request.headers.append({name, line.mid(colon + 1).trimmed()});
        return true;
    }

    bool readHead() {
        // Some clients put a stray CRLF after a body; a request line never starts with one.
        while (QByteArrayView(m_buffer).sliced(m_pos).startsWith("\r\n"))
            m_pos += 2;
        const auto end = m_buffer.indexOf("\r\n\r\n", m_pos);
        if (end < 0)
            return false;
        // Splitting at LF leaves a CR on the lines before the last. The request line loses it in
        // trimmed(), the header lines in the chop below.
        const auto lines = m_buffer.mid(m_pos, end - m_pos).split('\n');
        m_pos = end + 4;

        m_request = RecordedRequest{};
        m_request.connection = m_id;
        const auto requestLine = lines.front().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
            return reject(400, "Malformed request line.");
        m_request.method = requestLine[0];
        m_request.path = requestLine[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            auto line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            if (!addHeaderLine(line))
                return reject(400, "Malformed header field.");
        }

        const auto connection = m_request.header("Connection");
        // HTTP/1.1 connections persist unless the client says close; HTTP/1.0 ones end unless it
        // says keep-alive.
        m_keepAlive = requestLine[2] == "HTTP/1.0" ? listsToken(connection, "keep-alive")
                                                   : !listsToken(connection, "close");

        // Tested before Content-Length, which is ignored when both are present, because HTTP gives
        // the transfer coding precedence.
        if (m_request.hasHeader("Transfer-Encoding")) {
            const auto codings = m_request.header("Transfer-Encoding").split(',');
            if (!sameName(codings.last().trimmed(), "chunked"))
                return reject(400, "A request's transfer coding must end in chunked.");
            m_state = State::ChunkSize;
        } else if (m_request.hasHeader("Content-Length")) {
            bool ok = false;
            m_remaining = m_request.header("Content-Length").toLongLong(&ok);
            if (!ok || m_remaining < 0)
                return reject(400, "Invalid Content-Length.");
            m_state = State::FixedBody;
        } else {
            finishRequest();
            // Leaves before the Expect check, since without a body there is nothing to invite.
            return true;
        }

        // Clients that ask first (curl does for large bodies) would otherwise wait a while before sending.
        if (listsToken(m_request.header("Expect"), "100-continue"))
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        return true;
    }

    void finishRequest() {
        // Bytes beyond this request, such as the start of a pipelined one, move to the front of
        // the buffer.
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        m_state = State::Answering;
        // Recorded before the reply is chosen, so a handler already finds this request in
        // requests().
        m_server->record(m_request);
        const auto reply = m_server->replyFor(m_request);
        const bool headRequest = m_request.method == "HEAD";
        // With the connection as its context, the timer's call is dropped once the connection is
        // deleted, so a client that gives up early does no harm.
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this,
                               [this, reply, headRequest] { perform(reply, headRequest); });
        else
            perform(reply, headRequest);
    }

    void perform(const Reply& reply, bool headRequest) {
        switch (reply.action) {
        case Reply::Action::Hang:
            m_state = State::Hung;
            return;
        case Reply::Action::Close:
            m_state = State::Closed;
            // abort() drops the connection at once, where disconnectFromHost() would first send
            // what is buffered.
            m_socket->abort();
            return;
        case Reply::Action::Respond:
            break;
        }
        // A reply with no body to send takes the ordinary path, because trickle() calls answered()
        // from its last byte and needs at least one.
        if (reply.trickleMs > 0 && !headRequest && !reply.body.isEmpty()) {
            trickle(reply);
            return;
        }
        m_socket->write(serialise(reply, headRequest, m_keepAlive));
        answered();
    }

    // The head now, then the body byte by byte; the requests behind it wait as for a delay.
    void trickle(const Reply& reply) {
        // A head as for HEAD: the body's length announced, the body left out.
        Reply head = reply;
        head.chunked = false;
        m_socket->write(serialise(head, true, m_keepAlive));
        auto* timer = new QTimer(this);
        timer->setInterval(reply.trickleMs);
        // The lambda keeps its own copy of the body, because `reply` may be gone when the timer
        // fires. A body of 3 bytes at 50 ms apart goes out at about 50, 100 and 150 ms, and the
        // third byte leads to answered().
        connect(timer, &QTimer::timeout, this,
                [this, timer, body = reply.body, sent = qsizetype(0)]() mutable {
                    // The client may leave midway; this stops the writes until the deferred
                    // deletion takes the connection away.
                    if (m_state == State::Closed) {
                        timer->deleteLater();
                        return;
                    }
                    m_socket->write(body.mid(sent, 1));
                    if (++sent < body.size())
                        return;
                    timer->deleteLater();
                    answered();
                });
        timer->start();
    }

    void answered() {
        if (!m_keepAlive) {
            // Closed keeps later input from being parsed, while disconnectFromHost() still sends
            // what is buffered before it closes.
            m_state = State::Closed;
            m_socket->disconnectFromHost();
            return;
        }
        m_state = State::Head;
        // Takes up requests that waited behind a delayed answer. After a synchronous answer this
        // call returns at once, and the loop already running in process() goes on from the Head
        // state.
        process();
    }

    static QByteArray serialise(const Reply& reply, bool headRequest, bool keepAlive) {
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers) {
            // Both are written below from the body and from `keepAlive`, so a scripted value
            // cannot contradict them.
            if (sameName(name, "Content-Length") || sameName(name, "Connection"))
                continue;
            out += name + ": " + value + "\r\n";
        }
        // These statuses never carry content, so their framing must not announce any.
        const bool withoutContent = reply.status == 204 || reply.status == 304 || reply.status < 200;
        const bool chunked = reply.chunked && !withoutContent;
        if (chunked)
            out += "Transfer-Encoding: chunked\r\n";
        else if (!withoutContent)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        // For HEAD the length above still announces the body that is left out here.
        if (withoutContent || headRequest)
            return out;
        if (!chunked)
            return out + reply.body;
        constexpr qsizetype chunkSize = 64 * 1024;
        // A body of 150000 bytes makes chunks of 65536, 65536 and 18928 bytes, with the sizes
        // written as 10000, 10000 and 49f0.
        for (qsizetype at = 0; at < reply.body.size(); at += chunkSize) {
            const QByteArray chunk = reply.body.mid(at, chunkSize);
            out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        // The zero-size chunk ends the body; an empty body consists of it alone.
        return out + "0\r\n\r\n";
    }

    // The stream cannot be resynchronised after a framing error, so the connection ends here.
    bool reject(int status, QByteArray message) {
        // The false returned here is passed on by step() and ends the loop in process(). A
        // rejected request is not recorded, since record() is called from finishRequest().
        m_keepAlive = false;
        m_socket->write(serialise(Reply::text(status, std::move(message)), false, false));
        m_socket->disconnectFromHost();
        m_state = State::Closed;
        return false;
    }

    LoopbackHttpServer* m_server;
    QTcpSocket* m_socket;
    int m_id;
    // Input received and not yet dropped. m_pos marks how far it has been parsed, and
    // finishRequest() removes that part and sets m_pos back to 0.
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    // The length of the fixed body or of the current chunk.
    qint64 m_remaining = 0;
    State m_state = State::Head;
    RecordedRequest m_request;
    bool m_keepAlive = true;
    bool m_processing = false;
};

// ---- LoopbackHttpServer

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_defaultReply(Reply::json(404, R"({"error":"The test scripted no reply for this request."})")) {
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets, so the loop takes them
        // until none is left. The pre-increment gives the first one the id 1.
        while (auto* socket = m_server->nextPendingConnection())
            new Connection(this, socket, ++m_connectionCount);
    });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    m_server->close();
}

bool LoopbackHttpServer::listen() {
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool LoopbackHttpServer::isListening() const {
    return m_server->isListening();
}

quint16 LoopbackHttpServer::port() const {
    // This is 0 while the server is not listening, so URLs should be built after listen().
    return m_server->serverPort();
}

QUrl LoopbackHttpServer::baseUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const {
    // The argument must begin with "/", or it would run into the port number. Joining text leaves
    // percent-encoding such as "%20" in place.
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void LoopbackHttpServer::enqueue(Reply reply) {
    m_queue.push_back(std::move(reply));
}

qsizetype LoopbackHttpServer::queuedReplyCount() const {
    return qsizetype(m_queue.size());
}

void LoopbackHttpServer::setDefaultReply(Reply reply) {
    m_defaultReply = std::move(reply);
}

void LoopbackHttpServer::setHandler(Handler handler) {
    m_handler = std::move(handler);
}

QList<RecordedRequest> LoopbackHttpServer::requests() const {
    return m_requests;
}

RecordedRequest LoopbackHttpServer::lastRequest() const {
    return m_requests.isEmpty() ? RecordedRequest{} : m_requests.last();
}

qsizetype LoopbackHttpServer::requestCount() const {
    return m_requests.size();
}

void LoopbackHttpServer::clearRequests() {
    m_requests.clear();
}

bool LoopbackHttpServer::waitForRequestCount(qsizetype count, std::chrono::milliseconds timeout) {
    // qWaitFor() runs the event loop, without which the server would receive nothing. The count
    // starts again after clearRequests(), and more requests than asked for also satisfy it.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, int(timeout.count()));
}

int LoopbackHttpServer::connectionCount() const {
    return m_connectionCount;
}

QUrl LoopbackHttpServer::refusedUrl() {
    // The system hands out ephemeral ports in turn, so one just released is not handed out again soon.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return {};
    const auto port = probe.serverPort();
    probe.close();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    return url;
}

Reply LoopbackHttpServer::replyFor(const RecordedRequest& request) {
    // A queued reply is used once, while the handler and the default reply stay in place for later
    // requests.
    if (!m_queue.empty()) {
        auto reply = std::move(m_queue.front());
        m_queue.pop_front();
        return reply;
    }
    if (m_handler)
        return m_handler(request);
    return m_defaultReply;
}

void LoopbackHttpServer::record(const RecordedRequest& request) {
    // Appended before the signal, so a slot that calls lastRequest() gets this request.
    m_requests.append(request);
    Q_EMIT requestReceived(request);
}

} // namespace nuvra::test
