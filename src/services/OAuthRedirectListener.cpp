#include "services/OAuthRedirectListener.h"

#include "services/OAuthError.h"
#include "services/ServicesLog.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace nuvra {

namespace {

// The listener speaks for the sign-in it serves.
const ComponentLog console = servicesLog("OAuthService");

const QByteArray responseHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n";
const QByteArray pageStart = "<html><body style=\"font-family:system-ui;text-align:center;padding:60px\">";

// The query item's value, percent-decoded; none when the item is absent or has no "=" at all
// ("?code" carries no code, "?code=" carries the empty one).
std::optional<QString> firstQueryItem(const QString& target, const QString& name) {
    // Joined to a loopback base so that both origin-form ("/?code=x") and odd targets parse alike.
    const QUrl url = QUrl(QStringLiteral("http://127.0.0.1/")).resolved(QUrl(target));
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return std::nullopt;
    const auto items = query.split(QLatin1Char('&'));
    for (const auto& item : items) {
        const auto equals = item.indexOf(QLatin1Char('='));
        const auto itemName = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        if (itemName != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

QString requestTarget(QByteArrayView request) {
    // Only the request line is decoded: the listener may answer before the headers arrive, so bytes
    // after the line must not change what a request means.
    const auto lineEnd = request.indexOf("\r\n");
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString requestLine = decoder.decode(lineEnd < 0 ? request : request.first(lineEnd));
    if (decoder.hasError())
        return {};
    const auto pieces = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return pieces.size() >= 2 ? pieces[1] : QString();
}

} // namespace

OAuthRedirectListener::OAuthRedirectListener(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this)) {
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        console.warning().noquote() << "No redirect from the browser in time; closing the listener.";
        finish(OAuthError::timedOut());
    });
    connect(m_server, &QTcpServer::newConnection, this, &OAuthRedirectListener::acceptConnections);
}

OAuthRedirectListener::~OAuthRedirectListener() {
    while (!m_connections.isEmpty())
        drop(m_connections.first().socket);
    if (m_browser) {
        m_browser->disconnect(this);
        m_browser->abort();
    }
}

Result<void> OAuthRedirectListener::listen() {
    // QTcpServer sets SO_REUSEADDR itself, so a quick second sign-in never waits for TIME_WAIT.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        console.warning().noquote() << "Could not listen on 127.0.0.1:" << m_server->errorString();
        return OAuthError::authFailed(QStringLiteral("Could not bind socket"));
    }
    return {};
}

quint16 OAuthRedirectListener::port() const {
    return m_server->serverPort();
}

bool OAuthRedirectListener::isListening() const {
    return m_server->isListening();
}

QCoro::Task<Result<QString>> OAuthRedirectListener::waitForCode(QString expectedState,
                                                                std::chrono::milliseconds timeout) {
    if (!m_outcome) {
        if (!m_server->isListening())
            co_return OAuthError::authFailed(QStringLiteral("Failed to accept connection"));
        m_expectedState = std::move(expectedState);
        m_timeout.start(timeout);
        // Requests that came before the wait began are read now that their state can be checked.
        const QList<Connection> early = m_connections;
        for (const auto& connection : early)
            readRequest(connection.socket, false);
        if (!m_outcome)
            co_await qCoro(this, &OAuthRedirectListener::finished);
    }
    co_return *m_outcome;
}

void OAuthRedirectListener::cancel() {
    finish(OAuthError::cancelled());
}

void OAuthRedirectListener::answerBrowser(const Result<void>& exchanged) {
    if (!m_browser)
        return;
    QTcpSocket* const browser = m_browser;
    m_browser = nullptr;
    answer(browser, exchanged ? successPage() : failurePage(exchanged.error().description()));
}

OAuthRedirectListener::Redirect OAuthRedirectListener::readRedirect(QByteArrayView received, bool closed) {
    received = received.first(std::min(received.size(), maxRequestBytes));
    // The request line is all that matters; wait for it whole unless the peer sends too much.
    if (!received.contains("\r\n")) {
        // Cut off at the limit, the line could end in any part of a code; and a line this long is
        // no redirect of ours anyway.
        if (received.size() >= maxRequestBytes)
            return {Redirect::Kind::failed, QStringLiteral("The request from the browser was too long"), {}};
        if (!closed)
            return {Redirect::Kind::incomplete, {}, {}};
        if (received.isEmpty())
            return {Redirect::Kind::nothing, {}, {}};
    }
    const auto target = requestTarget(received);
    const auto state = firstQueryItem(target, QStringLiteral("state"));
    if (const auto code = firstQueryItem(target, QStringLiteral("code")))
        return {Redirect::Kind::code, *code, state};
    auto message = firstQueryItem(target, QStringLiteral("error")).value_or(QString());
    // An error of blanks alone would leave the user a failure without a reason.
    if (message.trimmed().isEmpty())
        message = QStringLiteral("No authorization code received");
    return {Redirect::Kind::failed, message, state};
}

QByteArray OAuthRedirectListener::successPage() {
    return pageStart +
           "<h2>Connected!</h2><p>Google Calendar is now linked to Nuvra.</p><p>You can close this tab and "
           "return to the app.</p></body></html>";
}

QByteArray OAuthRedirectListener::failurePage(const QString& message) {
    return pageStart + "<h2>Authentication Failed</h2><p>" + message.toHtmlEscaped().toUtf8() +
           "</p><p>You can close this tab.</p></body></html>";
}

void OAuthRedirectListener::acceptConnections() {
    while (auto* socket = m_server->nextPendingConnection()) {
        if (m_outcome) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        m_connections.append(Connection{socket, {}});
        // A browser opens spare connections it may never use, and any local process can connect and
        // say nothing: the oldest goes rather than the newest, which is likelier the redirect.
        if (m_connections.size() > maxConnections)
            drop(m_connections.first().socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket, false); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { readRequest(socket, true); });
        readRequest(socket, false);
    }
}

void OAuthRedirectListener::readRequest(QTcpSocket* socket, bool closed) {
    if (m_outcome)
        return;
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [socket](const Connection& each) { return each.socket == socket; });
    if (found == m_connections.end())
        return;
    found->request += socket->read(maxRequestBytes - found->request.size());
    // Before the wait begins there is no state to check against; the wait reads what came.
    if (m_expectedState.isEmpty())
        return;
    handleRedirect(
        socket, readRedirect(found->request, closed || socket->state() != QAbstractSocket::ConnectedState));
}

void OAuthRedirectListener::handleRedirect(QTcpSocket* socket, const Redirect& redirect) {
    if (redirect.kind == Redirect::Kind::incomplete)
        return;
    if (redirect.kind == Redirect::Kind::nothing) {
        drop(socket);
        return;
    }
    if (redirect.state != m_expectedState) {
        // Not this sign-in's redirect: an old tab, or another process on this computer.
        console.info().noquote() << "Ignored a request to the sign-in's port that did not carry its state.";
        answer(release(socket),
               failurePage(redirect.kind == Redirect::Kind::failed && !redirect.state
                               ? redirect.text
                               : QStringLiteral("This page does not belong to the sign-in Nuvra is waiting "
                                                "for. Start the sign-in again from Nuvra.")));
        return;
    }
    if (redirect.kind == Redirect::Kind::code) {
        m_browser = release(socket);
        finish(redirect.text);
        return;
    }
    console.info().noquote() << "The browser came back without a code:" << redirect.text;
    answer(release(socket), failurePage(redirect.text));
    finish(OAuthError::authFailed(redirect.text));
}

QTcpSocket* OAuthRedirectListener::release(QTcpSocket* socket) {
    m_connections.removeIf([socket](const Connection& each) { return each.socket == socket; });
    socket->disconnect(this);
    return socket;
}

void OAuthRedirectListener::drop(QTcpSocket* socket) {
    release(socket);
    socket->abort();
    socket->deleteLater();
}

void OAuthRedirectListener::answer(QTcpSocket* socket, const QByteArray& page) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    socket->write(responseHead + page);
    // The page is a few hundred bytes, so the kernel takes it at once; the close below then happens
    // after it left instead of discarding it.
    socket->flush();
    socket->disconnectFromHost();
}

void OAuthRedirectListener::finish(Result<QString> outcome) {
    if (m_outcome)
        return;
    m_outcome.emplace(std::move(outcome));
    m_timeout.stop();
    m_server->close();
    while (!m_connections.isEmpty())
        drop(m_connections.first().socket);
    // Queued: the waiting sign-in owns this listener and may destroy it as soon as it resumes.
    QMetaObject::invokeMethod(this, &OAuthRedirectListener::finished, Qt::QueuedConnection);
}

} // namespace nuvra
