/*
 * Puts a gate in front of another keychain, so that a test can hold calls midway and see what was
 * asked. Saves, loads and removals wait in pass(), are recorded, then go to the inner keychain.
 * One mutex guards the gate and the records.
 */
#include "GatedKeychain.h"

#include <chrono>

namespace nuvra::test {

GatedKeychain::GatedKeychain(std::shared_ptr<KeychainHelper> inner)
    : m_inner(std::move(inner)) {}

GatedKeychain::~GatedKeychain() {
    open();
}

// Counts itself before waiting, which wakes waitUntilHeld(). The wait gives up the mutex, so
// open() can get in from another thread.
void GatedKeychain::pass() {
    std::unique_lock lock(m_mutex);
    ++m_held;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_closed; });
    --m_held;
}

Result<void> GatedKeychain::save(const QString& secret, const QString& account) {
    pass();
    {
        // Recorded after the gate, so a held call is not yet in writes(). The lock ends before the
        // inner call.
        const std::lock_guard lock(m_mutex);
        m_writes.append({account, secret});
    }
    return m_inner->save(secret, account);
}

Result<QString> GatedKeychain::load(const QString& account) {
    pass();
    {
        const std::lock_guard lock(m_mutex);
        ++m_loads;
    }
    return m_inner->load(account);
}

Result<void> GatedKeychain::remove(const QString& account) {
    pass();
    {
        const std::lock_guard lock(m_mutex);
        // A removal is recorded as an empty secret.
        m_writes.append({account, QString()});
    }
    return m_inner->remove(account);
}

void GatedKeychain::close() {
    const std::lock_guard lock(m_mutex);
    m_closed = true;
}

void GatedKeychain::open() {
    const std::lock_guard lock(m_mutex);
    m_closed = false;
    m_changed.notify_all();
}

bool GatedKeychain::waitUntilHeld(int milliseconds) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_held > 0; });
}

QList<QPair<QString, QString>> GatedKeychain::writes() const {
    const std::lock_guard lock(m_mutex);
    return m_writes;
}

int GatedKeychain::loads() const {
    const std::lock_guard lock(m_mutex);
    return m_loads;
}

void GatedKeychain::forget() {
    const std::lock_guard lock(m_mutex);
    m_writes.clear();
    m_loads = 0;
}

} // namespace nuvra::test
