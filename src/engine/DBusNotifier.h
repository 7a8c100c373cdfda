#pragma once

#include "engine/Notifier.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>

#include <optional>

namespace nuvra {

// Shows notifications through the freedesktop notification service ("org.freedesktop.Notifications")
// on the session bus, with asynchronous calls only. The desktop has no permission to grant: asking for
// it means checking that a notification service answers, and a desktop without one gives an error
// whose sentence says so rather than a silent failure.
class DBusNotifier : public QObject, public Notifier {
    Q_OBJECT

public:
    static constexpr auto defaultService = "org.freedesktop.Notifications";
    static constexpr auto objectPath = "/org/freedesktop/Notifications";
    static constexpr auto interfaceName = "org.freedesktop.Notifications";

    // service is the bus name to call; tests give a name of their own.
    explicit DBusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QString service = QString::fromLatin1(defaultService), QObject* parent = nullptr);

    QCoro::Task<Result<bool>> requestAuthorization() override;
    void post(const NotificationContent& content) override;

private:
    void askCapabilities();
    void send(const NotificationContent& content, bool bodyMarkup);

    QDBusConnection m_bus;
    QString m_service;
    // Whether the service reads bodies as markup, once it has said; posts wait for its answer.
    std::optional<bool> m_bodyMarkup;
    bool m_askingCapabilities = false;
    QList<NotificationContent> m_waiting;
};

} // namespace nuvra
