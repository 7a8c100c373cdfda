// The replies of Google's token endpoint, to a code exchange and to a refresh. The first byte chooses
// the status, the rest is the body. Whatever comes back, a success hands over a non-empty access
// token taken from the body, and a failure says why in a sentence.
#include "FuzzAnswer.h"

#include "services/OAuthService.h"

using namespace nuvra;

void nuvra::fuzz::checkAnswer(const JsonHttpClient::Answer& reply) {
    const qsizetype bodySize = reply.body.size();

    const auto exchanged = OAuthService::readExchangeReply(reply);
    if (exchanged) {
        fuzz::require(!exchanged->accessToken.isEmpty(), "an exchange hands over an access token");
        fuzz::require(exchanged->accessToken.size() + exchanged->refreshToken.size() <= bodySize,
                      "the tokens come from the body");
    } else {
        fuzz::require(exchanged.error().kind() == OAuthError::Kind::tokenExchangeFailed,
                      "a failed exchange is an exchange failure");
        fuzz::require(!exchanged.error().errorDescription().isEmpty(), "a failed exchange says why");
    }

    const auto refreshed = OAuthService::readRefreshReply(reply);
    if (refreshed) {
        fuzz::require(reply.status >= 200 && reply.status < 300, "only a 2xx refreshes");
        fuzz::require(exchanged && exchanged->accessToken == refreshed->accessToken &&
                          exchanged->refreshToken == refreshed->refreshToken,
                      "a refresh reads the tokens as an exchange does");
    } else {
        const auto kind = refreshed.error().kind();
        fuzz::require(kind == OAuthError::Kind::tokenRefreshFailed || kind == OAuthError::Kind::accessRevoked,
                      "a failed refresh is a refresh failure or a revoked grant");
        fuzz::require((kind == OAuthError::Kind::accessRevoked) ==
                          (reply.string("error") == QStringLiteral("invalid_grant")),
                      "only Google's invalid_grant forgets the tokens");
        fuzz::require(!refreshed.error().errorDescription().isEmpty(), "a failed refresh says why");
    }
}
