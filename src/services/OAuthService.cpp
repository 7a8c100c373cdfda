#include "services/OAuthService.h"

#include "services/OAuthRedirectListener.h"
#include "services/TransportFailure.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <array>
#include <optional>

namespace nuvra {

Q_LOGGING_CATEGORY(lcOAuth, "nuvra.services.oauth")

namespace {

constexpr int tokenRequestTimeoutMs = 60'000;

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

struct OAuthService::TokenReply {
    int status = 0;
    QJsonObject object;
    bool isObject = false;
};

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
    return [](const QUrl& url) {
        // Whether a browser came up cannot be known reliably; the wait for the redirect times out.
        if (!QDesktopServices::openUrl(url))
            qCWarning(lcOAuth).noquote() << "[OAuthService] The desktop could not open a browser.";
    };
}

OAuthService::OAuthService(std::shared_ptr<KeychainHelper> keychain, Endpoints endpoints,
                           BrowserOpener openBrowser, Client client, QObject* parent)
    : QObject(parent)
    , m_keychain(std::move(keychain))
    , m_endpoints(std::move(endpoints))
    , m_openBrowser(std::move(openBrowser))
    , m_client(std::move(client))
    , m_network(new QNetworkAccessManager(this)) {
    auto* watcher = new QFutureWatcher<KeychainOutcome>(this);
    const int writesAtStart = m_keychainWrites;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, writesAtStart] {
        const auto outcome = watcher->result();
        watcher->deleteLater();
        if (outcome.error)
            qCWarning(lcOAuth).noquote() << "[OAuthService]" << outcome.error->description();
        if (outcome.signedIn && m_keychainWrites == writesAtStart)
            setSignedIn(*outcome.signedIn);
    });
    watcher->setFuture(QtConcurrent::run([keychain = m_keychain] { return runKeychainJob(*keychain, {}); }));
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

Result<QUrl> OAuthService::authorizationUrl(const QString& redirectURI, const QString& challenge) const {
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
    const auto url = authorizationUrl(redirectURI, pkce.challenge);
    if (!url)
        co_return url.error();

    qCInfo(lcOAuth).noquote()
        << "[OAuthService] Opening Google's consent page; waiting for the browser on port"
        << listener->port();
    m_openBrowser(*url);
    // The wait can take minutes; the owner may be gone by the time the browser comes back.
    QPointer<OAuthService> self(this);
    const auto code = co_await listener->waitForCode(m_redirectTimeout);
    listener.reset();
    if (!code)
        co_return code.error();
    if (!self)
        co_return OAuthError::authFailed(QStringLiteral("The sign-in was cancelled"));
    co_return co_await exchangeCodeForTokens(*code, redirectURI, pkce.verifier);
}

QCoro::Task<Result<void>> OAuthService::exchangeCodeForTokens(QString code, QString redirectURI,
                                                              QString verifier) {
    const QByteArray body = formField("code", code) + '&' + formField("client_id", m_client.clientID) + '&' +
                            formField("client_secret", m_client.clientSecret) + '&' +
                            formField("redirect_uri", redirectURI) + "&grant_type=authorization_code&" +
                            formField("code_verifier", verifier);
    const auto reply = co_await postTokenRequest(body);
    if (!reply)
        co_return reply.error();
    // Google's status is not trusted on its own: only a reply that hands over an access token counts.
    const auto accessToken = reply->object.value(QStringLiteral("access_token"));
    if (!reply->isObject || !accessToken.isString() || accessToken.toString().isEmpty()) {
        qCWarning(lcOAuth).noquote() << "[OAuthService] The token endpoint answered" << reply->status
                                     << "without an access token.";
        co_return OAuthError::tokenExchangeFailed();
    }
    const auto refreshToken = reply->object.value(QStringLiteral("refresh_token")).toString();
    co_return co_await storeTokens(accessToken.toString(), refreshToken);
}

QCoro::Task<Result<QString>> OAuthService::refreshAccessToken() {
    auto keychain = m_keychain;
    auto loading = QtConcurrent::run([keychain] { return keychain->load(refreshAccount); });
    const auto stored = co_await loading;
    if (!stored)
        co_return stored.error();
    if (stored->isEmpty())
        co_return OAuthError::notConnected();

    const QByteArray body = formField("client_id", m_client.clientID) + '&' +
                            formField("client_secret", m_client.clientSecret) + '&' +
                            formField("refresh_token", *stored) + "&grant_type=refresh_token";
    const auto reply = co_await postTokenRequest(body);
    if (!reply)
        co_return reply.error();

    const auto accessToken = reply->object.value(QStringLiteral("access_token")).toString();
    if (reply->status >= 200 && reply->status < 300 && !accessToken.isEmpty()) {
        // Google may rotate the refresh token; without a new one the stored one stays valid.
        const auto refreshToken = reply->object.value(QStringLiteral("refresh_token")).toString();
        const auto saved = co_await storeTokens(accessToken, refreshToken);
        if (!saved)
            co_return saved.error();
        co_return accessToken;
    }

    const auto error = reply->object.value(QStringLiteral("error")).toString();
    qCWarning(lcOAuth).noquote() << "[OAuthService] Refreshing the access token failed with status"
                                 << reply->status << (error.isEmpty() ? QString() : error);
    if (error == QLatin1String("invalid_grant")) {
        // The grant is gone for good (revoked, or expired); keeping the token would show a connection
        // that no longer works.
        KeychainJob forget = [](KeychainHelper& keychain) -> Result<void> {
            if (auto done = keychain.remove(accessAccount); !done)
                return done;
            return keychain.remove(refreshAccount);
        };
        const auto removed = co_await updateKeychain(std::move(forget));
        if (!removed)
            co_return removed.error();
        co_return OAuthError::accessRevoked();
    }
    co_return OAuthError::tokenRefreshFailed();
}

QCoro::Task<Result<void>> OAuthService::signOut() {
    KeychainJob forget = [](KeychainHelper& keychain) -> Result<void> {
        auto accessRemoved = keychain.remove(accessAccount);
        auto refreshRemoved = keychain.remove(refreshAccount);
        if (!accessRemoved)
            return accessRemoved;
        return refreshRemoved;
    };
    co_return co_await updateKeychain(std::move(forget));
}

QCoro::Task<Result<OAuthService::TokenReply>> OAuthService::postTokenRequest(QByteArray body) {
    QUrl url = m_endpoints.tokenBase;
    url.setPath(url.path() + QStringLiteral("/token"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(tokenRequestTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(m_network->post(request, body));
    co_await reply.get();

    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        qCWarning(lcOAuth).noquote() << "[OAuthService] The token request failed:" << reply->errorString();
        co_return OAuthError::networkError(transportFailureDescription(*reply));
    }
    TokenReply tokenReply;
    tokenReply.status = status.toInt();
    const auto document = QJsonDocument::fromJson(reply->readAll());
    tokenReply.isObject = document.isObject();
    tokenReply.object = document.object();
    co_return tokenReply;
}

QCoro::Task<Result<void>> OAuthService::storeTokens(QString accessToken, QString refreshToken) {
    KeychainJob store = [accessToken, refreshToken](KeychainHelper& keychain) -> Result<void> {
        if (auto saved = keychain.save(accessToken, accessAccount); !saved)
            return saved;
        if (refreshToken.isEmpty())
            return {};
        return keychain.save(refreshToken, refreshAccount);
    };
    co_return co_await updateKeychain(std::move(store));
}

QCoro::Task<Result<void>> OAuthService::updateKeychain(KeychainJob job) {
    ++m_keychainWrites;
    auto keychain = m_keychain;
    // Named, not a temporary of the co_await: GCC 12 mishandles temporaries that live across a suspension.
    auto running =
        QtConcurrent::run([keychain, job = std::move(job)] { return runKeychainJob(*keychain, job); });
    const auto outcome = co_await running;
    if (outcome.signedIn)
        setSignedIn(*outcome.signedIn);
    if (outcome.error) {
        qCWarning(lcOAuth).noquote() << "[OAuthService]" << outcome.error->description();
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
