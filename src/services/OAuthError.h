#pragma once

#include <QString>

namespace nuvra {

// How connecting the Google account failed. Callers show errorDescription(); they branch on kind()
// only where a case asks for something else of the user (a revoked grant means connecting again).
class OAuthError {
public:
    enum class Kind {
        notConfigured,
        authFailed,
        noAuthCode,
        tokenExchangeFailed,
        // The browser never came back to the loopback address within the wait.
        timedOut,
        // The desktop could not show the consent page; the message is its address.
        browserUnavailable,
        // The user stopped the sign-in before it ended.
        cancelled,
        // The request to Google's token endpoint was not answered.
        networkError,
        // A token refresh was asked for while no refresh token is stored.
        notConnected,
        tokenRefreshFailed,
        // Google no longer honours the stored refresh token (the user removed the app's access).
        accessRevoked,
    };

    static OAuthError notConfigured(QString message);
    static OAuthError authFailed(QString message);
    static OAuthError noAuthCode();
    static OAuthError tokenExchangeFailed();
    static OAuthError timedOut();
    static OAuthError browserUnavailable(QString address);
    static OAuthError cancelled();
    // Takes the transport's own words (QNetworkReply::errorString()).
    static OAuthError networkError(QString underlyingDescription);
    static OAuthError notConnected();
    static OAuthError tokenRefreshFailed();
    static OAuthError accessRevoked();

    Kind kind() const { return m_kind; }
    // The payload of notConfigured, authFailed, browserUnavailable and networkError; empty for the others.
    QString message() const { return m_message; }

    QString errorDescription() const;

    friend bool operator==(const OAuthError&, const OAuthError&) = default;

private:
    explicit OAuthError(Kind kind, QString message = {})
        : m_kind(kind)
        , m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

} // namespace nuvra
