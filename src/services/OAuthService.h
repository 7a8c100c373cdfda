#pragma once

#include "core/KeychainHelper.h"
#include "core/Result.h"
#include "services/JsonHttpClient.h"
#include "services/OAuthError.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace nuvra {

class OAuthRedirectListener;

// Connects the user's Google account for calendar access: the OAuth 2.0 authorization-code flow for
// installed applications with PKCE ("S256") and a loopback redirect. Google's consent page opens in
// the user's browser, the browser comes back to a one-shot listener on 127.0.0.1, and the code is
// exchanged for an access and a refresh token, which go to the keychain under "google_access_token"
// and "google_refresh_token".
//
// The account counts as connected while a non-empty refresh token is stored (isSignedIn). Each
// sign-in makes its own PKCE pair, listener and redirect URI, so two at once do not interfere; the
// last exchange to finish decides what the keychain holds.
//
// Created once at start-up and handed to the onboarding and the settings window. A call may outlive
// the service: a sign-in then ends as cancelled without storing anything, a token request in flight is
// aborted, and keychain work already started finishes without touching the service. Main thread only;
// keychain calls run on a worker thread.
class OAuthService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY signedInChanged)

public:
    // The registration of Nuvra with Google as a desktop application. Part of the build, not a
    // setting; tests hand in their own.
    struct Client {
        QString clientID;
        QString clientSecret;
        QString scopes;
    };
    static Client googleClient();

    // Where the consent page and the token endpoint live; the paths "/o/oauth2/v2/auth" and "/token"
    // are appended to these.
    struct Endpoints {
        QUrl authorizationBase;
        QUrl tokenBase;
    };
    static Endpoints googleEndpoints();

    // Shows a web page to the user and tells whether the desktop took it; false ends the sign-in at
    // once. The default hands the page to the desktop's opener of web links (xdg-open).
    using BrowserOpener = std::function<QFuture<bool>(const QUrl&)>;
    static BrowserOpener desktopBrowser();

    struct PKCEPair {
        QString verifier;
        QString challenge;
    };

    // How long a sign-in waits for the browser to come back before it gives up and closes its
    // listener: long enough to pick an account and read the consent page.
    static constexpr std::chrono::milliseconds defaultRedirectTimeout = std::chrono::minutes(5);

    OAuthService(std::shared_ptr<KeychainHelper> keychain, Endpoints endpoints = googleEndpoints(),
                 BrowserOpener openBrowser = desktopBrowser(), Client client = googleClient(),
                 QObject* parent = nullptr);
    ~OAuthService() override;

    // Known from the keychain a moment after construction (signedInChanged fires if it is true).
    bool isSignedIn() const { return m_signedIn; }

    void setRedirectTimeout(std::chrono::milliseconds timeout) { m_redirectTimeout = timeout; }
    std::chrono::milliseconds redirectTimeout() const { return m_redirectTimeout; }

    // Runs the whole flow. Fails with an OAuthError, or with the keychain's error when the tokens
    // could not be stored. A failure before the exchange changes no keychain item. When the desktop
    // cannot show the consent page, fails at once as browserUnavailable with the page's address.
    QCoro::Task<Result<void>> signInWithGoogle();

    // Ends every sign-in of this service that is still running as cancelled, storing nothing; a
    // sign-in waiting for the browser ends right away, one in its token request once that returns.
    void cancelSignIn();

    // Deletes both tokens; afterwards the account is no longer connected.
    QCoro::Task<Result<void>> signOut();

    // Asks the token endpoint for a new access token with the stored refresh token, stores it (and a
    // rotated refresh token, when Google sends one) and gives it. When Google rejects the refresh
    // token as no longer valid, both tokens are deleted and the account shows as disconnected.
    QCoro::Task<Result<QString>> refreshAccessToken();

    // What a reply of the token endpoint hands over.
    struct Tokens {
        QString accessToken;
        // Empty when the reply brings none; a stored one then stays valid.
        QString refreshToken;
    };

    // The steps of a sign-in, public so each can be tested on its own.
    static PKCEPair generatePKCE();
    // A fresh random `state` for one sign-in, URL-safe.
    static QString generateState();
    Result<QUrl> authorizationUrl(const QString& redirectURI, const QString& challenge,
                                  const QString& state) const;
    QCoro::Task<Result<void>> exchangeCodeForTokens(QString code, QString redirectURI, QString verifier);

    // What Google's answers say, whatever their bytes. An exchange succeeds when its reply hands over
    // an access token; a refresh when it is a 2xx that hands one over, and it ends as accessRevoked
    // when Google no longer honours the refresh token.
    static Result<Tokens, OAuthError> readExchangeReply(const JsonHttpClient::Answer& reply);
    static Result<Tokens, OAuthError> readRefreshReply(const JsonHttpClient::Answer& reply);

    // A piece of keychain work, run off the main thread.
    using KeychainJob = std::function<Result<void>(KeychainHelper&)>;

Q_SIGNALS:
    void signedInChanged(bool signedIn);

private:
    // The exchange of a sign-in that started when m_cancels was cancelsAtStart.
    QCoro::Task<Result<void>> exchangeCode(QString code, QString redirectURI, QString verifier,
                                           quint64 cancelsAtStart);
    QCoro::Task<Result<JsonHttpClient::Answer>> postTokenRequest(QByteArray body);
    // Stores what a token reply carried and re-reads the connected state from the keychain.
    QCoro::Task<Result<void>> storeTokens(QString accessToken, QString refreshToken);
    // Runs a keychain job on a worker thread, then updates the connected state from what is stored.
    QCoro::Task<Result<void>> updateKeychain(KeychainJob job);
    void setSignedIn(bool signedIn);

    std::shared_ptr<KeychainHelper> m_keychain;
    Endpoints m_endpoints;
    BrowserOpener m_openBrowser;
    Client m_client;
    JsonHttpClient m_http;
    std::chrono::milliseconds m_redirectTimeout = defaultRedirectTimeout;
    bool m_signedIn = false;
    // Counts cancelSignIn() calls: a sign-in that sees the count move on was cancelled.
    quint64 m_cancels = 0;
    // The listeners of the sign-ins waiting for the browser.
    QList<QPointer<OAuthRedirectListener>> m_listeners;
    // Counts keychain writes, so the start-up read cannot overwrite a state that a sign-in set later.
    int m_keychainWrites = 0;
};

} // namespace nuvra
