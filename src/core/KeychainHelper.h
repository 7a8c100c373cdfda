#pragma once

#include "core/Result.h"

#include <QString>

namespace nuvra {

// The accounts of the secrets that are not provider keys; a provider's key is stored under
// apiKeyAccount() of its kind ("apiKey_anthropic").
namespace KeychainAccounts {
inline constexpr auto notionAPIToken = "notionAPIToken";
inline constexpr auto linearAPIToken = "linearAPIToken";
inline constexpr auto googleAccessToken = "google_access_token";
inline constexpr auto googleRefreshToken = "google_refresh_token";
} // namespace KeychainAccounts

// Why a keychain call failed. A missing item is not a failure: it loads as the empty text.
struct KeychainError {
    enum class Kind {
        serviceUnavailable, // no Secret Service answers on the session bus
        locked,             // the keyring is locked and could not be unlocked
        failed,             // any other refusal of the keyring
    };
    Kind kind = Kind::failed;
    QString detail; // the keyring's own words, for the log and the failed case

    QString errorDescription() const;
};

// The store of the user's secrets: generic-password items under the service "com.nuvra.desktop",
// one item per account ("apiKey_anthropic", "notionAPIToken", ...), the secret as UTF-8 text.
//
// An item exists only for a non-empty secret: saving the empty text removes the item. Saving
// replaces an existing item in one step, so a keyring that refuses the write leaves the old secret
// in place rather than losing it. A load gives the empty text when there is no item.
//
// Implementations are safe to call from any thread (the settings store loads keys off the main
// thread at start-up).
class KeychainHelper {
public:
    static constexpr auto serviceName = "com.nuvra.desktop";

    virtual ~KeychainHelper() = default;

    virtual Result<void> save(const QString& secret, const QString& account) = 0;
    virtual Result<QString> load(const QString& account) = 0;
    virtual Result<void> remove(const QString& account) = 0;
};

} // namespace nuvra
