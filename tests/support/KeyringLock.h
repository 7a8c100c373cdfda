#pragma once

#include <QString>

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

private:
    QString m_probe;
};

} // namespace nuvra::test
