#pragma once

#include "core/KeychainHelper.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace nuvra::test {

// Keys in memory, for tests whose subject is not the keyring (it has tests of its own). Settings and
// the sign-in reach their keychain from worker threads, so every call takes the lock.
class MemoryKeychain final : public KeychainHelper {
public:
    Result<void> save(const QString& secret, const QString& account) override;
    Result<QString> load(const QString& account) override;
    Result<void> remove(const QString& account) override;

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_items;
};

} // namespace nuvra::test
