#pragma once

#include "core/KeychainHelper.h"

#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace nuvra::test {

// Another keychain (the session's real keyring, as a rule) behind a gate that a test can close to
// hold every call on its worker thread, as a slow keyring would; it also records what reaches it.
// Calls come from worker threads, so everything takes the lock.
class GatedKeychain final : public KeychainHelper {
public:
    explicit GatedKeychain(std::shared_ptr<KeychainHelper> inner);
    ~GatedKeychain() override;

    Result<void> save(const QString& secret, const QString& account) override;
    Result<QString> load(const QString& account) override;
    Result<void> remove(const QString& account) override;

    void close();
    void open();
    // Waits until a call is held at the closed gate; false after the time-out.
    bool waitUntilHeld(int milliseconds = 10000);

    // The writes that reached the keychain so far (account, secret), in their order; a removal
    // is a write of the empty text.
    QList<QPair<QString, QString>> writes() const;
    int loads() const;
    void forget();

private:
    void pass();

    std::shared_ptr<KeychainHelper> m_inner;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    int m_held = 0;
    QList<QPair<QString, QString>> m_writes;
    int m_loads = 0;
};

} // namespace nuvra::test
