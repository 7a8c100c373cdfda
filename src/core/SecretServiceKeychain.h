#pragma once

#include "core/KeychainHelper.h"

namespace nuvra {

// The keychain on the desktop's Secret Service (GNOME Keyring, KWallet) through libsecret's
// synchronous calls. Items go to the default collection with the attributes "service" and
// "account"; the label names the account so the user can find the item in a keyring manager.
class SecretServiceKeychain final : public KeychainHelper {
public:
    Result<void> save(const QString& secret, const QString& account) override;
    Result<QString> load(const QString& account) override;
    Result<void> remove(const QString& account) override;
};

} // namespace nuvra
