#include "services/OAuthService.h"

#include "core/BackgroundJob.h"
#include "services/OAuthRedirectListener.h"
#include "services/ServicesLog.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroFuture>

#include <array>
#include <optional>

namespace nuvra {

namespace {

const ComponentLog console = servicesLog("OAuthService");

constexpr std::chrono::milliseconds tokenRequestTimeout = std::chrono::seconds(60);

// How long the desktop's opener gets to say that it could not show the page. The openers of GNOME
// and KDE hand the page on and end at once; a plain xdg-open may run the browser itself and stay
// until it closes, which counts as shown.
constexpr std::chrono::milliseconds browserLaunchGrace = std::chrono::seconds(3);

QFuture<bool> openWithXdgOpen(const QUrl& url) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        console.warning().noquote() << "No xdg-open to show the sign-in page with.";
        return QtFuture::makeReadyFuture(false);
    }
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> shown = promise->future();
    auto settle = [promise, settled = std::make_shared<bool>(false)](bool opened) {
        if (std::exchange(*settled, true))
            return;
        promise->addResult(opened);
        promise->finish();
    };
    // Not parented: the browser that a plain xdg-open runs must outlive a quitting Nuvra.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    // Its complaints go to Nuvra's own error output, where a bug report finds them.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, settle](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            console.warning().noquote() << "xdg-open could not be started:" << process->errorString();
            settle(false);
            process->deleteLater();
        });
    QObject::connect(process, &QProcess::finished, process,
                     [process, settle](int exitCode, QProcess::ExitStatus status) {
                         const bool shown = status == QProcess::NormalExit && exitCode == 0;
                         if (!shown)
                             console.warning().noquote()
                                 << "xdg-open could not show the sign-in page; it ended with" << exitCode;
                         settle(shown);
                         process->deleteLater();
                     });
    QTimer::singleShot(browserLaunchGrace, process, [settle] { settle(true); });
    process->start();
    return shown;
}

const QString accessAccount = QString::fromLatin1(KeychainAccounts::googleAccessToken);
const QString refreshAccount = QString::fromLatin1(KeychainAccounts::googleRefreshToken);

QByteArray formField(const char* name, const QString& value) {
    // A code, a secret or a URI may hold "&", "=", "+" or "/"; unencoded they would change the form.
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

// What a keychain job did: the job's error, if any, and whether a refresh token is stored afterwards
// (none when that could not be read).
struct KeychainOutcome {
    std::optional<Error> error;
    std::optional<bool> signedIn;
};

KeychainOutcome runKeychainJob(KeychainHelper& keychain, const OAuthService::KeychainJob& job) {
    KeychainOutcome outcome;
    if (job) {
        if (auto done = job(keychain); !done)
            outcome.error = done.error();
    }
    if (auto refresh = keychain.load(refreshAccount))
        outcome.signedIn = !refresh->isEmpty();
    else if (!outcome.error)
        outcome.error = refresh.error();
    return outcome;
}

} // namespace

OAuthService::Client OAuthService::googleClient() {
    return Client{
        QStringLiteral("418305927163-k2f9q7m4w8x3v6n1b5r0t7y2h4j8c6zd.apps.googleusercontent.com"),
        QStringLiteral("QAVIRM-Cr6cDz9ShY0pOg2UmM8gEw8TuAj0"),
        QStringLiteral("https://www.googleapis.com/auth/calendar.readonly"),
    };
}

OAuthService::Endpoints OAuthService::googleEndpoints() {
    return Endpoints{QUrl(QStringLiteral("https://accounts.google.com")),
                     QUrl(QStringLiteral("https://oauth2.googleapis.com"))};
}

OAuthService::BrowserOpener OAuthService::desktopBrowser() {
    // Not QDesktopServices: it starts its opener detached and cannot hear that the opener failed.
    return &openWithXdgOpen;
}

OAuthService::OAuthService(std::shared_ptr<KeychainHelper> keychain, Endpoints endpoints,
                           BrowserOpener openBrowser, Client client, QObject* parent)
    : QObject(parent)
    , m_keychain(std::move(keychain))
    , m_endpoints(std::move(endpoints))
    , m_openBrowser(std::move(openBrowser))
    , m_client(std::move(client)) {
    auto* watcher = new QFutureWatcher<KeychainOutcome>(this);
    const int writesAtStart = m_keychainWrites;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, writesAtStart] {
        const auto outcome = watcher->result();
        watcher->deleteLater();
        if (outcome.error)
            console.warning().noquote() << outcome.error->description();
        if (outcome.signedIn && m_keychainWrites == writesAtStart)
            setSignedIn(*outcome.signedIn);
    });
    watcher->setFuture(BackgroundJob::run([keychain = m_keychain] { return runKeychainJob(*keychain, {}); }));
}

OAuthService::~OAuthService() = default;

OAuthService::PKCEPair OAuthService::generatePKCE() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)));
    const auto encoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    PKCEPair pair;
    pair.verifier = QString::fromLatin1(bytes.toBase64(encoding));
    pair.challenge = QString::fromLatin1(
        QCryptographicHash::hash(pair.verifier.toUtf8(), QCryptographicHash::Sha256).toBase64(encoding));
    return pair;
}

QString OAuthService::generateState() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Result<QUrl> OAuthService::authorizationUrl(const QString& redirectURI, const QString& challenge,
                                            const QString& state) const {
    QUrl url = m_endpoints.authorizationBase;
    url.setPath(url.path() + QStringLiteral("/o/oauth2/v2/auth"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_client.clientID);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectURI);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), m_client.scopes);
    query.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
    query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("consent"));
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return OAuthError::notConfigured(QStringLiteral("Failed to build OAuth URL"));
    return url;
}

QCoro::Task<Result<void>> OAuthService::signInWithGoogle() {
    if (m_client.clientID.isEmpty())
        co_return OAuthError::notConfigured(
            QStringLiteral("Google OAuth Client ID not set. Register at console.cloud.google.com"));

    const auto pkce = generatePKCE();
    // Owned here, so the listener closes however this sign-in ends.
    auto listener = std::make_unique<OAuthRedirectListener>();
    if (auto listening = listener->listen(); !listening)
        co_return listening.error();
    const auto redirectURI = QStringLiteral("http://127.0.0.1:%1").arg(listener->port());
    // Google hands the state back with the code; only the redirect that carries it is this sign-in's.
    const QString state = generateState();
    const auto url = authorizationUrl(redirectURI, pkce.challenge, state);
    if (!url)
        co_return url.error();

    console.info().noquote() << "Opening Google's consent page; waiting for the browser on port"
                             << listener->port();
    // The wait can take minutes; the owner may be gone by the time the browser comes back.
    QPointer<OAuthService> self(this);
    const quint64 cancelsAtStart = m_cancels;
    m_listeners.removeAll(nullptr);
    m_listeners.append(listener.get());
    QFuture<bool> opening = m_openBrowser(*url);
    const bool shown = co_await opening;
    if (!self || self->m_cancels != cancelsAtStart)
        co_return OAuthError::cancelled();
    if (!shown)
        co_return OAuthError::browserUnavailable(url->toString(QUrl::FullyEncoded));
    auto waiting = listener->waitForCode(state, m_redirectTimeout);
    const auto code = co_await waiting;
    if (!code)
        co_return code.error();
    if (!self || self->m_cancels != cancelsAtStart) {
        Result<void> cancelled = OAuthError::cancelled();
        listener->answerBrowser(cancelled);
        co_return cancelled;
    }
    // The browser learns how the sign-in went only once the code has become tokens.
    auto exchanging = self->exchangeCode(*code, redirectURI, pkce.verifier, cancelsAtStart);
    Result<void> exchanged = co_await exchanging;
    listener->answerBrowser(exchanged);
    co_return exchanged;
}

void OAuthService::cancelSignIn() {
    ++m_cancels;
    const auto listeners = std::exchange(m_listeners, {});
    for (const auto& listener : listeners) {
        if (listener)
            listener->cancel();
    }
}

QCoro::Task<Result<void>> OAuthService::exchangeCodeForTokens(QString code, QString redirectURI,
                                                              QString verifier) {
    return exchangeCode(std::move(code), std::move(redirectURI), std::move(verifier), m_cancels);
}

QCoro::Task<Result<void>> OAuthService::exchangeCode(QString code, QString redirectURI, QString verifier,
                                                     quint64 cancelsAtStart) {
    const QByteArray body = formField("code", code) + '&' + formField("client_id", m_client.clientID) + '&' +
                            formField("client_secret", m_client.clientSecret) + '&' +
                            formField("redirect_uri", redirectURI) + "&grant_type=authorization_code&" +
                            formField("code_verifier", verifier);
    // The exchange may outlive the service; the tokens are then not stored.
    const QPointer<OAuthService> self(this);
    auto posting = postTokenRequest(body);
    const auto reply = co_await posting;
    if (!reply)
        co_return reply.error();
    const auto tokens = readExchangeReply(*reply);
    if (!tokens)
        co_return tokens.error();
    if (!self || self->m_cancels != cancelsAtStart)
        co_return OAuthError::cancelled();
    auto storing = self->storeTokens(tokens->accessToken, tokens->refreshToken);
    co_return co_await storing;
}

Result<OAuthService::Tokens, OAuthError>
OAuthService::readExchangeReply(const JsonHttpClient::Answer& reply) {
    // Google's status is not trusted on its own: only a reply that hands over an access token counts.
    const auto accessToken = reply.string("access_token").value_or(QString());
    if (accessToken.isEmpty()) {
        console.warning().noquote() << "The token endpoint answered" << reply.status
                                    << "without an access token.";
        return OAuthError::tokenExchangeFailed();
    }
    return Tokens{accessToken, reply.string("refresh_token").value_or(QString())};
}

Result<OAuthService::Tokens, OAuthError> OAuthService::readRefreshReply(const JsonHttpClient::Answer& reply) {
    const auto accessToken = reply.string("access_token").value_or(QString());
    if (reply.status >= 200 && reply.status < 300 && !accessToken.isEmpty()) {
        // Google may rotate the refresh token; without a new one the stored one stays valid.
        return Tokens{accessToken, reply.string("refresh_token").value_or(QString())};
    }
    const auto error = reply.string("error").value_or(QString());
    console.warning().noquote() << "Refreshing the access token failed with status" << reply.status
                                << (error.isEmpty() ? QString() : error);
    // The grant is gone for good (revoked, or expired).
    if (error == QLatin1String("invalid_grant"))
        return OAuthError::accessRevoked();
    return OAuthError::tokenRefreshFailed();
}

QCoro::Task<Result<QString>> OAuthService::refreshAccessToken() {
    // Everything needed after a suspension is copied first: the service may go while this runs.
    const auto keychain = m_keychain;
    const Client client = m_client;
    const QPointer<OAuthService> self(this);
    auto loading = BackgroundJob::run([keychain] { return keychain->load(refreshAccount); });
    const auto stored = co_await loading;
    if (!stored)
        co_return stored.error();
    if (stored->isEmpty())
        co_return OAuthError::notConnected();
    if (!self)
        co_return OAuthError::tokenRefreshFailed();

    const QByteArray body = formField("client_id", client.clientID) + '&' +
                            formField("client_secret", client.clientSecret) + '&' +
                            formField("refresh_token", *stored) + "&grant_type=refresh_token";
    auto posting = self->postTokenRequest(body);
    const auto reply = co_await posting;
    if (!reply)
        co_return reply.error();

    const auto tokens = readRefreshReply(*reply);
    if (tokens) {
        if (!self)
            co_return OAuthError::tokenRefreshFailed();
        auto storing = self->storeTokens(tokens->accessToken, tokens->refreshToken);
        const auto saved = co_await storing;
        if (!saved)
            co_return saved.error();
        co_return tokens->accessToken;
    }

    if (tokens.error().kind() == OAuthError::Kind::accessRevoked) {
        if (!self)
            co_return OAuthError::tokenRefreshFailed();
        // Keeping the tokens of a revoked grant would show a connection that no longer works.
        KeychainJob forget = [](KeychainHelper& keychain) -> Result<void> {
            if (auto done = keychain.remove(accessAccount); !done)
                return done;
            return keychain.remove(refreshAccount);
        };
        auto forgetting = self->updateKeychain(std::move(forget));
        const auto removed = co_await forgetting;
        if (!removed)
            co_return removed.error();
        co_return OAuthError::accessRevoked();
    }
    co_return tokens.error();
}

QCoro::Task<Result<void>> OAuthService::signOut() {
    KeychainJob forget = [](KeychainHelper& keychain) -> Result<void> {
        auto accessRemoved = keychain.remove(accessAccount);
        auto refreshRemoved = keychain.remove(refreshAccount);
        if (!accessRemoved)
            return accessRemoved;
        return refreshRemoved;
    };
    auto forgetting = updateKeychain(std::move(forget));
    co_return co_await forgetting;
}

QCoro::Task<Result<JsonHttpClient::Answer>> OAuthService::postTokenRequest(QByteArray body) {
    QUrl url = m_endpoints.tokenBase;
    url.setPath(url.path() + QStringLiteral("/token"));
    JsonHttpClient::Request request;
    request.url = url;
    request.headers = {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")}};
    request.body = std::move(body);
    request.timeout = tokenRequestTimeout;
    auto sending = m_http.send(std::move(request));
    const auto response = co_await sending;
    // Nothing of the service is touched from here on: it may have gone while Google answered.
    if (!response) {
        console.warning().noquote() << "The token request failed:" << response.error().description;
        co_return OAuthError::networkError(response.error().description);
    }
    co_return *response;
}

QCoro::Task<Result<void>> OAuthService::storeTokens(QString accessToken, QString refreshToken) {
    KeychainJob store = [accessToken, refreshToken](KeychainHelper& keychain) -> Result<void> {
        if (auto saved = keychain.save(accessToken, accessAccount); !saved)
            return saved;
        if (refreshToken.isEmpty())
            return {};
        return keychain.save(refreshToken, refreshAccount);
    };
    auto storing = updateKeychain(std::move(store));
    co_return co_await storing;
}

QCoro::Task<Result<void>> OAuthService::updateKeychain(KeychainJob job) {
    ++m_keychainWrites;
    auto keychain = m_keychain;
    const QPointer<OAuthService> self(this);
    // Named, not a temporary of the co_await: GCC 12 mishandles temporaries that live across a suspension.
    auto running =
        BackgroundJob::run([keychain, job = std::move(job)] { return runKeychainJob(*keychain, job); });
    const auto outcome = co_await running;
    // The keychain holds what the job did whether or not the service is still there to show it.
    if (self && outcome.signedIn)
        self->setSignedIn(*outcome.signedIn);
    if (outcome.error) {
        console.warning().noquote() << outcome.error->description();
        co_return *outcome.error;
    }
    co_return Result<void>();
}

void OAuthService::setSignedIn(bool signedIn) {
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT signedInChanged(signedIn);
}

} // namespace nuvra
