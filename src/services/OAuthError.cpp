/*
 * Builds the errors of the Google sign-in and turns each into a sentence for the user. The
 * constructor is private, so other code picks a kind through a factory, which moves any payload
 * into m_message. errorDescription() later combines kind and payload into text.
 */
#include "services/OAuthError.h"

#include <QCoreApplication>

namespace nuvra {

// The message is shown exactly as given, so it has to be a full explanation by itself.
OAuthError OAuthError::notConfigured(QString message) {
    return OAuthError(Kind::notConfigured, std::move(message));
}
OAuthError OAuthError::authFailed(QString message) {
    return OAuthError(Kind::authFailed, std::move(message));
}
OAuthError OAuthError::noAuthCode() {
    return OAuthError(Kind::noAuthCode);
}
// Chosen by the reply's content: even a status 200 without an access token ends here.
OAuthError OAuthError::tokenExchangeFailed() {
    return OAuthError(Kind::tokenExchangeFailed);
}
OAuthError OAuthError::timedOut() {
    return OAuthError(Kind::timedOut);
}
OAuthError OAuthError::browserUnavailable(QString address) {
    return OAuthError(Kind::browserUnavailable, std::move(address));
}
OAuthError OAuthError::cancelled() {
    return OAuthError(Kind::cancelled);
}
OAuthError OAuthError::networkError(QString underlyingDescription) {
    return OAuthError(Kind::networkError, std::move(underlyingDescription));
}
OAuthError OAuthError::notConnected() {
    return OAuthError(Kind::notConnected);
}
// Leaves the stored tokens in place, unlike accessRevoked, which readRefreshReply picks when the
// reply's error is "invalid_grant".
OAuthError OAuthError::tokenRefreshFailed() {
    return OAuthError(Kind::tokenRefreshFailed);
}
OAuthError OAuthError::accessRevoked() {
    return OAuthError(Kind::accessRevoked);
}

// Translates on each call, so the text follows the language installed at that moment, not when the
// error was made.
QString OAuthError::errorDescription() const {
    switch (m_kind) {
    case Kind::notConfigured:
        return m_message;
    case Kind::authFailed:
        // A translation must keep %1 or the reason is lost; "Could not bind socket" gives
        // "Authentication failed: Could not bind socket".
        return QCoreApplication::translate("OAuthError", "Authentication failed: %1").arg(m_message);
    case Kind::noAuthCode:
        return QCoreApplication::translate("OAuthError", "No authorization code received.");
    case Kind::tokenExchangeFailed:
        return QCoreApplication::translate("OAuthError", "Failed to exchange authorization code for tokens.");
    case Kind::timedOut:
        return QCoreApplication::translate(
            "OAuthError", "Google sign-in timed out because the browser did not return to Nuvra. Try "
                          "connecting again.");
    case Kind::browserUnavailable:
        // The address itself is too long for a sentence; the views show it apart, to be copied.
        return QCoreApplication::translate(
            "OAuthError", "Nuvra could not open a web browser for the Google sign-in. Set a default web "
                          "browser for your desktop, then connect again.");
    case Kind::cancelled:
        return QCoreApplication::translate("OAuthError", "The Google sign-in was cancelled.");
    case Kind::networkError:
        return QCoreApplication::translate("OAuthError", "Network error: %1").arg(m_message);
    case Kind::notConnected:
        return QCoreApplication::translate("OAuthError",
                                           "Google is not connected. Connect it in Settings > Integrations.");
    case Kind::tokenRefreshFailed:
        return QCoreApplication::translate("OAuthError", "Failed to refresh the Google access token.");
    case Kind::accessRevoked:
        return QCoreApplication::translate(
            "OAuthError", "Google no longer accepts Nuvra's access to your account. Connect Google "
                          "again in Settings > Integrations.");
    }
    // Every listed kind has returned by now; this covers a value outside the enum, where falling
    // off the end would be undefined.
    return {};
}

} // namespace nuvra
