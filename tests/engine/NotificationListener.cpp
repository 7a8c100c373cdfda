/*
 * Stands in for the desktop's notification server: it takes the well-known name on the session
 * bus, answers the calls sent to it and keeps each notification for the test to read. The
 * constructor connects, registers the object and claims the name, stopping at the first step that
 * fails with the reason in m_error.
 */
#include "NotificationListener.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
// A private connection can be closed by the destructor without touching the shared session
// connection.
const QString connectionName = QStringLiteral("nuvra-test-notification-listener");
} // namespace

NotificationListener::NotificationListener()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
    if (!m_bus.isConnected()) {
        m_error = QStringLiteral("no session bus: ") + m_bus.lastError().message();
        return;
    }
    // The object comes before the name, so whoever finds the name also finds something that
    // answers.
    if (!m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportAllSlots)) {
        m_error = QStringLiteral("could not register the object: ") + m_bus.lastError().message();
        return;
    }
    if (!m_bus.registerService(serviceName)) {
        m_error = QStringLiteral("could not claim %1: %2").arg(serviceName, m_bus.lastError().message());
        return;
    }
    m_listening = true;
}

NotificationListener::~NotificationListener() {
    if (m_listening)
        m_bus.unregisterService(serviceName);
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(connectionName);
}

// Stores before signalling, so a test woken by notified() finds the entry. New ids start at 1,
// because 0 means that nothing is replaced.
uint NotificationListener::Notify(const QString& appName, uint replacesId, const QString&,
                                  const QString& summary, const QString& body, const QStringList&,
                                  const QVariantMap& hints, int expireTimeout) {
    m_received.append({appName, summary, body, hints, expireTimeout});
    Q_EMIT notified();
    return replacesId ? replacesId : ++m_lastId;
}

QStringList NotificationListener::GetCapabilities() {
    return m_capabilities;
}

// QtDBus sends the return value first and then the three reference parameters as further results.
QString NotificationListener::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("Nuvra tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification-listener");
}

void NotificationListener::CloseNotification(uint) {}
