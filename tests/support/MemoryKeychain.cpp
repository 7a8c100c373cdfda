#include "MemoryKeychain.h"

namespace nuvra::test {

Result<void> MemoryKeychain::save(const QString& secret, const QString& account) {
    const std::lock_guard lock(m_mutex);
    // An empty secret removes the item, as the desktop keyring does.
    if (secret.isEmpty())
        m_items.remove(account);
    else
        m_items.insert(account, secret);
    return {};
}

Result<QString> MemoryKeychain::load(const QString& account) {
    const std::lock_guard lock(m_mutex);
    return m_items.value(account);
}

Result<void> MemoryKeychain::remove(const QString& account) {
    const std::lock_guard lock(m_mutex);
    m_items.remove(account);
    return {};
}

} // namespace nuvra::test
