/*
 * Shows desktop notifications by calling a notification service over D-Bus without blocking the
 * caller. A notification's body must be escaped only if the service reads markup, so the first
 * post waits in a queue while the service is asked for its capabilities. The answer is kept for
 * later posts, which then go straight out. The authorization request is a separate probe that
 * neither uses nor fills that state.
 */
#include "engine/DBusNotifier.h"

#include "engine/EngineLog.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("Notifications");

// A notification service that does not answer within this time is taken as absent.
constexpr int callTimeoutMs = 10'000;

QString applicationName() {
    return QStringLiteral("Nuvra");
}

// A body is plain text made from meeting titles that anyone who sends an invitation chooses. A
// service that reads bodies as markup would otherwise take a title's tags and links as its own.
QString escapedMarkup(const QString& text) {
    QString escaped;
    // The text's own length is only a lower bound, since each escape is longer than its character.
    // One pass over the source never escapes its own output: "R&D" becomes "R&amp;D" and the new
    // ampersand is not read again.
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service)) {}

// Asks for the server's information because that call displays nothing; any proper reply counts as
// true, whatever it contains. Failures come back as sentences, never as false.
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
        // Both names mean that nobody owns the service's bus name. Other errors, a timeout among
        // them, fall through to the general message.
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
    // Tests whether the answer is known, not what it is: a stored false also sends at once.
    if (m_bodyMarkup) {
        send(content, *m_bodyMarkup);
        return;
    }
    m_waiting.append(content);
    askCapabilities();
}

void DBusNotifier::askCapabilities() {
    // Posts made while the question is open only join the queue; the one answer releases them all.
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    // The notifier is both the watcher's parent and the connection's context, so the handler
    // cannot run after the notifier is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        m_askingCapabilities = false;
        const QDBusPendingReply<QStringList> reply = *finished;
        // A service that does not say is asked again with the next notification; these go as they are.
        bool bodyMarkup = false;
        if (reply.isError()) {
            console.warning().noquote()
                << "The notification service did not list what it supports:" << reply.error().message();
        } else {
            bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
            m_bodyMarkup = bodyMarkup;
        }
        // The queue is emptied before sending, so no notification goes out twice, and the order of
        // posting is kept.
        const QList<NotificationContent> waiting = std::exchange(m_waiting, {});
        for (const auto& content : waiting)
            send(content, bodyMarkup);
    });
}

void DBusNotifier::send(const NotificationContent& content, bool bodyMarkup) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("Notify"));
    // No "suppress-sound" hint: the desktop plays its default sound.
    const QVariantMap hints{{QStringLiteral("category"), content.categoryIdentifier}};
    // Notify's signature fixes the argument types, hence the explicit uint and int. Id 0 replaces
    // no earlier notification, and -1 leaves the expiry to the service.
    call << applicationName() << uint(0) << QString() << content.title
         << (bodyMarkup ? escapedMarkup(content.body) : content.body) << QStringList() << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    // The identifier is copied because the content reference may no longer be valid when the reply
    // arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [identifier = content.identifier](QDBusPendingCallWatcher* finished) {
                if (finished->isError())
                    console.warning().noquote()
                        << "Could not show" << identifier << ":" << finished->error().message();
                finished->deleteLater();
            });
}

} // namespace nuvra
