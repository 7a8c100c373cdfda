/*
 * Runs a small HTTP server on its own thread and answers chat requests with canned JSON. The
 * constructor starts the thread, has the server listen there and waits for the port, so the base
 * URL is settled before a caller can read it. Each connection buffers its own bytes, while the
 * counters are atomics that the server thread writes and other threads may read.
 */
#include "LoopbackProvider.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <future>

namespace nuvra::bench {

namespace {

constexpr auto summaryPromptStart = "You are a meeting assistant. Given the transcript below, produce:";

QByteArray chatReply(const std::string& content) {
    const nlohmann::json body = {
        {"model", "bench"}, {"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}};
    return QByteArray::fromStdString(body.dump());
}

// Reads requests off one connection as they complete and answers each; keep-alive.
void serve(QTcpSocket* socket, std::atomic<int>* suggestions, std::atomic<int>* summaries,
           std::atomic<qint64>* largest) {
    // Shared so that a half-received request outlasts one readyRead; the lambda's copy goes with
    // the connection.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
        buffer->append(socket->readAll());
        // One read may bring several requests or only part of one, so this loops until no complete
        // request is left.
        for (;;) {
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            qint64 length = 0;
            for (const QByteArray& line : buffer->left(headerEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // With headerEnd 100 and length 50 this waits for 154 bytes, 4 of them the blank
            // line's.
            if (buffer->size() < headerEnd + 4 + length)
                return;
            const QByteArray body = buffer->mid(headerEnd + 4, length);
            buffer->remove(0, headerEnd + 4 + length);
            *largest = std::max<qint64>(*largest, length);

            // With exceptions off, malformed JSON fails is_object() below, leaves `system` empty
            // and counts as a suggestion request.
            const auto json = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
            std::string system;
            if (json.is_object() && json.contains("messages") && json["messages"].is_array() &&
                !json["messages"].empty() && json["messages"][0].is_object())
                system = json["messages"][0].value("content", std::string());
            QByteArray reply;
            if (system.rfind(summaryPromptStart, 0) == 0) {
                ++*summaries;
                reply = chatReply("## Summary\n- The project is on schedule.\n\n## Action Items\n"
                                  "- [ ] Finish the report by Friday\n");
            } else {
                // The number makes each suggestion's text differ from the ones before.
                const int number = ++*suggestions;
                const nlohmann::json content = {
                    {"suggestions",
                     {{{"category", "question"},
                       {"text", "Ask who owns follow-up number " + std::to_string(number) + "."},
                       {"confidence", 0.8},
                       {"trigger_context", "the report"}}}}};
                // The suggestions travel as JSON text inside the content string, hence the second
                // dump.
                reply = chatReply(content.dump());
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace

LoopbackProvider::LoopbackProvider() {
    m_thread.start();
    std::promise<quint16> listening;
    auto* server = new QTcpServer;
    // Must precede invokeMethod, so that the lambda runs, and the sockets are created, on
    // m_thread.
    server->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
    QMetaObject::invokeMethod(server, [&, server] {
        QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                serve(socket, &m_suggestionRequests, &m_summaryRequests, &m_largestRequest);
        });
        listening.set_value(server->listen(QHostAddress::LocalHost) ? server->serverPort() : 0);
    });
    // Blocks until the server thread has tried to listen, which also keeps the borrowed promise
    // alive until then.
    if (const quint16 port = listening.get_future().get())
        m_baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

LoopbackProvider::~LoopbackProvider() {
    // The wait is needed because a QThread must not be destroyed while still running.
    m_thread.quit();
    m_thread.wait();
}

} // namespace nuvra::bench
