#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace nuvra {

// The listener on 127.0.0.1 that catches the browser's redirect after Google's consent page. Any
// local process can connect to its port, so it takes only the redirect that carries the sign-in's
// own `state`: it keeps listening past connections that stay idle, close without a request, or
// bring another state or none, and answers each of those that sent a request with a failure page.
//
// The redirect with the right state ends the wait. A redirect with a code leaves its browser waiting
// until answerBrowser() tells how the exchange of the code went; one without a code is answered with
// the failure at once. Then the listening socket and every other connection close.
//
// The reply is "HTTP/1.1 200 OK" with "Connection: close" for failure too, because the browser shows
// the page either way and the user only needs to read it. Main thread only.
class OAuthRedirectListener : public QObject {
    Q_OBJECT

public:
    explicit OAuthRedirectListener(QObject* parent = nullptr);
    ~OAuthRedirectListener() override;

    // Binds 127.0.0.1 with a port the system chooses.
    Result<void> listen();
    quint16 port() const;
    bool isListening() const;

    // Waits for the redirect whose `state` is expectedState and gives its authorization code. Ends
    // with an error when that redirect carries no usable code, or when it does not arrive before the
    // time-out; the listener stops listening afterwards in every case.
    QCoro::Task<Result<QString>> waitForCode(QString expectedState, std::chrono::milliseconds timeout);

    // Ends the wait as cancelled, unless the redirect has come already.
    void cancel();

    // Answers the browser whose redirect brought the code: the success page once the code was
    // exchanged, else the failure page with the reason. Does nothing when no code came.
    void answerBrowser(const Result<void>& exchanged);

    // The most the listener reads of a connection; a browser's request line fits easily, and a
    // request whose line does not end within it is refused.
    static constexpr qsizetype maxRequestBytes = 4096;
    // Connections held open at once while waiting; the oldest goes to make room for a new one, so
    // idle connections cannot keep the browser out.
    static constexpr qsizetype maxConnections = 16;

    // What the bytes that the connection delivered so far call for.
    struct Redirect {
        enum class Kind {
            // No request line yet: wait for more bytes.
            incomplete,
            // The redirect brings the authorization code, which is the text.
            code,
            // The request brings no code; the text is the reason shown to the user.
            failed,
            // The connection closed before a single byte came.
            nothing,
        };
        Kind kind = Kind::incomplete;
        QString text;
        // The request's `state`, when its request line could be read and has one.
        std::optional<QString> state;

        friend bool operator==(const Redirect&, const Redirect&) = default;
    };

    // Reads the request that anyone who can reach the port may send: received holds every byte of
    // the connection so far, in order (bytes past maxRequestBytes do not count), and closed says
    // whether the peer has finished sending. Never incomplete once closed.
    static Redirect readRedirect(QByteArrayView received, bool closed);

    // The page of a redirect without a code. The message comes from the query string, which anyone
    // who can reach the port can choose, so it is escaped before it becomes part of the page.
    static QByteArray failurePage(const QString& message);
    static QByteArray successPage();

Q_SIGNALS:
    void finished();

private:
    struct Connection {
        QTcpSocket* socket;
        QByteArray request;
    };

    void acceptConnections();
    void readRequest(QTcpSocket* socket, bool closed);
    void handleRedirect(QTcpSocket* socket, const Redirect& redirect);
    // Takes the connection out of those waiting for a request; the socket stays open.
    QTcpSocket* release(QTcpSocket* socket);
    void drop(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& page);
    void finish(Result<QString> outcome);

    QTcpServer* m_server;
    QString m_expectedState;
    // In the order accepted.
    QList<Connection> m_connections;
    // The connection that brought the code, until it is answered.
    QPointer<QTcpSocket> m_browser;
    QTimer m_timeout;
    std::optional<Result<QString>> m_outcome;
};

} // namespace nuvra
