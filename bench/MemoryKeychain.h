#pragma once

#include "core/KeychainHelper.h"

#include <QHash>
#include <QMutex>

namespace nuvra::bench {

// A keychain in memory, so that a benchmark measures the app and not the desktop's keyring. Safe to
// use from any thread, as the settings' background work may.
class MemoryKeychain final : public KeychainHelper {
public:
    Result<void> save(const QString& secret, const QString& account) override;
    Result<QString> load(const QString& account) override;
    Result<void> remove(const QString& account) override;

private:
    QMutex m_mutex;
    QHash<QString, QString> m_items;
};

} // namespace nuvra::bench
