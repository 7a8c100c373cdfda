#include "engine/DBusNotifier.h"

#include "engine/EngineLog.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("Notifications");

// A notification service that does not answer within this time is taken as absent.
constexpr int callTimeoutMs = 10'000;

QString applicationName() {
    return QStringLiteral("Nuvra");
}

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service)) {}

QCoro::Task<Result<bool>> DBusNotifier::requestAuthorization() {
    if (!m_bus.isConnected())
        co_return Error::message(QStringLiteral(
            "Notifications cannot be shown because the desktop's message bus is not available."));
    // Copies, so nothing of this object is touched after the call returns.
    const QDBusConnection bus = m_bus;
    const QDBusMessage call = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(objectPath),
                                                             QString::fromLatin1(interfaceName),
                                                             QStringLiteral("GetServerInformation"));
    const QDBusPendingCall pending = bus.asyncCall(call, callTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString name = reply.errorName();
        if (name == QDBusError::errorString(QDBusError::ServiceUnknown) ||
            name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            co_return Error::message(QStringLiteral(
                "No notification service is running on this desktop, so Nuvra cannot show notifications."));
        co_return Error::message(QStringLiteral("The desktop's notification service did not answer (%1).")
                                     .arg(reply.errorMessage()));
    }
    co_return true;
}

void DBusNotifier::post(const NotificationContent& content) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("Notify"));
    // No "suppress-sound" hint: the desktop plays its default sound.
    const QVariantMap hints{{QStringLiteral("category"), content.categoryIdentifier}};
    call << applicationName() << uint(0) << QString() << content.title << content.body << QStringList()
         << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [identifier = content.identifier](QDBusPendingCallWatcher* finished) {
                if (finished->isError())
                    console.warning().noquote()
                        << "Could not show" << identifier << ":" << finished->error().message();
                finished->deleteLater();
            });
}

} // namespace nuvra
