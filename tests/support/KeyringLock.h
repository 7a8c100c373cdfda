#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace nuvra {
class KeychainHelper;
}

namespace nuvra::test {

// Locks the session's keyring the way a screen lock would, and brings it back, for tests of what
// Nuvra does with a locked keyring. Both go through the keychain probe (tests/core/support-bin), a
// process of its own, so the test process never holds the keyring objects the lock changes.
//
// Unlocking replaces the keyring daemon, after which this process's own keyring objects are stale:
// a test that locks must be the last of its class (each class runs in a process of its own).
class KeyringLock {
public:
    explicit KeyringLock(QString probe);

    // "ok:<secret>", "ok:<count>" or "error:<kind>:<text>", as the probe prints it.
    QString probe(const QStringList& arguments) const;

    bool lock() const;
    // The items of the account, counted without unlocking anything; -1 when the probe failed.
    int itemCount(const QString& account) const;
    // Replaces the daemon with an unlocked one; false when it did not come back.
    bool unlockByReplacingTheDaemon() const;

    // An account and its secret.
    using Item = std::pair<QString, QString>;
    // Saves the items through `keychain`, then locks the keyring over them; false when a save or the
    // lock failed.
    bool lockHolding(KeychainHelper& keychain, const QList<Item>& items);
    // Unlocks by replacing the daemon, then reads back each item lockHolding() saved and removes it,
    // so a test shows the lock cost none of them and leaves nothing behind. What went wrong, a line
    // each: the unlock, an item not read back as saved, an item not removed; empty when nothing did.
    QStringList unlockAndRemoveHeldItems();

private:
    QString m_probe;
    QList<Item> m_held;
};

} // namespace nuvra::test
