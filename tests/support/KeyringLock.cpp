/*
 * Runs a separate probe process and turns its one-line answers into results, so that a test can
 * lock the session's keyring and recover it. Items saved by lockHolding() stay in m_held until
 * unlockAndRemoveHeldItems() has replaced the daemon, read them back and asked for their removal,
 * so the two calls belong together in that order.
 */
#include "KeyringLock.h"

#include "core/KeychainHelper.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <utility>

namespace nuvra::test {

KeyringLock::KeyringLock(QString probe)
    : m_probe(std::move(probe)) {}

QString KeyringLock::probe(const QStringList& arguments) const {
    QProcess process;
    process.start(m_probe, arguments);
    if (!process.waitForFinished(20000)) {
        // A probe that could not start ends here too, because waitForFinished() is false for it as
        // well. The answer keeps the error:<kind>:<text> form that callers expect.
        process.kill();
        process.waitForFinished();
        return QStringLiteral("error:timeout:the probe did not answer");
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool KeyringLock::lock() const {
    return probe({QStringLiteral("lock")}) == QLatin1String("ok:");
}

int KeyringLock::itemCount(const QString& account) const {
    const QString line = probe({QStringLiteral("count"), account});
    return line.startsWith(QLatin1String("ok:")) ? line.mid(3).toInt() : -1;
}

bool KeyringLock::unlockByReplacingTheDaemon() const {
    const QByteArray password = qgetenv("NUVRA_TEST_KEYRING_PASSWORD");
    if (password.isEmpty())
        return false;
    QProcess daemon;
    daemon.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--replace"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!daemon.waitForStarted())
        return false;
    daemon.write(password);
    // The end of the input marks the end of the password for the daemon.
    daemon.closeWriteChannel();
    if (!daemon.waitForFinished(20000))
        return false;
    // The new daemon takes the bus name over a moment after the old one lets it go.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // An account without items counts as ok:0 once the new daemon answers; any other line
        // means another try 100 ms later.
        if (probe({QStringLiteral("count"), QStringLiteral("nothing")}) == QLatin1String("ok:0"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool KeyringLock::lockHolding(KeychainHelper& keychain, const QList<Item>& items) {
    for (const auto& [account, secret] : items) {
        if (!keychain.save(secret, account).hasValue())
            return false;
        // Remembered one by one, so items saved before a failing save can still be cleaned up.
        m_held.append({account, secret});
    }
    return lock();
}

QStringList KeyringLock::unlockAndRemoveHeldItems() {
    if (!unlockByReplacingTheDaemon())
        return {QStringLiteral("the keyring did not come back unlocked")};
    QStringList problems;
    for (const auto& [account, secret] : std::as_const(m_held)) {
        const QString loaded = probe({QStringLiteral("load"), account});
        if (loaded != QLatin1String("ok:") + secret)
            problems.append(account + QStringLiteral(" read back as ") + loaded);
    }
    for (const auto& [account, secret] : std::as_const(m_held)) {
        // Saving an empty secret is how an item is removed.
        const QString removed = probe({QStringLiteral("save"), account, QString()});
        if (removed != QLatin1String("ok:"))
            problems.append(account + QStringLiteral(" not removed: ") + removed);
    }
    m_held.clear();
    return problems;
}

} // namespace nuvra::test
