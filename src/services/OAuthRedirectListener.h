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

// The one-shot listener on 127.0.0.1 that catches the browser's redirect after Google's consent
// page. It serves exactly one connection: it reads the request line, answers with a small HTML page
// (success, or failure with the reason) and closes both the connection and the listening socket,
// whatever happened.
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

    // Waits for the redirect and gives the authorization code. Ends with an error when the redirect
    // carries no usable code, when the connection closes without a request, or when nothing arrives
    // before the time-out; the listener is closed afterwards in every case.
    QCoro::Task<Result<QString>> waitForCode(std::chrono::milliseconds timeout);

    // The most the listener reads of a connection; a browser's request line fits easily, and a
    // request whose line does not end within it is refused.
    static constexpr qsizetype maxRequestBytes = 4096;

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
    void acceptConnection();
    void readRequest();
    void handleRedirect(const Redirect& redirect);
    void finish(Result<QString> outcome, const QByteArray& response = {});

    QTcpServer* m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
    QTimer m_timeout;
    std::optional<Result<QString>> m_outcome;
};

} // namespace nuvra
