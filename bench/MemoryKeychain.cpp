/*
 * Keeps secrets in a hash keyed by account, holding the mutex for each access.
 */
#include "MemoryKeychain.h"

namespace nuvra::bench {

Result<void> MemoryKeychain::save(const QString& secret, const QString& account) {
    const QMutexLocker lock(&m_mutex);
    m_items.insert(account, secret);
    return {};
}

Result<QString> MemoryKeychain::load(const QString& account) {
    const QMutexLocker lock(&m_mutex);
    // An account with no entry gives a null QString, not an error.
    return m_items.value(account);
}

Result<void> MemoryKeychain::remove(const QString& account) {
    const QMutexLocker lock(&m_mutex);
    m_items.remove(account);
    return {};
}

} // namespace nuvra::bench
