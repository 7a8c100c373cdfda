/*
 * Turns a keyring failure into a translated sentence for the user, with advice for the two kinds
 * that have a remedy and the keyring's own words for the rest.
 */
#include "core/KeychainHelper.h"

#include <QCoreApplication>

namespace nuvra {

QString KeychainError::errorDescription() const {
    switch (kind) {
    case Kind::serviceUnavailable:
        return QCoreApplication::translate(
            "KeychainError",
            "The desktop keyring is not available, so Nuvra cannot read or store your keys "
            "and tokens. Start your keyring service (for example GNOME Keyring or KWallet) and "
            "try again.");
    case Kind::locked:
        return QCoreApplication::translate("KeychainError",
                                           "The desktop keyring is locked. Unlock it and try again.");
    // Leaves the switch for the return below, which also covers a value outside the enumeration.
    case Kind::failed:
        break;
    }
    return QCoreApplication::translate("KeychainError",
                                       "The desktop keyring could not complete the request: %1.")
        .arg(detail);
}

} // namespace nuvra
