#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification service for tests: it claims "org.freedesktop.Notifications" on the session
// bus through a connection of its own, answers like a real server and records every notification it
// is asked to show. Only one can own the name at a time, so the tests that start one take turns.
class NotificationListener : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    NotificationListener();
    ~NotificationListener() override;

    // False when the name could not be claimed; the reason is in errorString().
    bool isListening() const { return m_listening; }
    QString errorString() const { return m_error; }
    QList<Received> received() const { return m_received; }
    // What GetCapabilities lists; "body" and "sound" unless a test says otherwise.
    void setCapabilities(QStringList capabilities) { m_capabilities = std::move(capabilities); }

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    void CloseNotification(uint id);

Q_SIGNALS:
    void notified();

private:
    QDBusConnection m_bus;
    bool m_listening = false;
    QString m_error;
    QList<Received> m_received;
    uint m_lastId = 0;
    QStringList m_capabilities{QStringLiteral("body"), QStringLiteral("sound")};
};
