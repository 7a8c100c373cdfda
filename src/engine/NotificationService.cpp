#include "engine/NotificationService.h"

#include "engine/DBusNotifier.h"
#include "engine/EngineLog.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("Notifications");

// Timers count in int milliseconds; a reminder further away re-arms itself in steps of this size.
constexpr double longestStepMs = 24.0 * 3600 * 1000;

} // namespace

NotificationService::NotificationService(std::unique_ptr<Notifier> notifier, QObject* parent)
    : QObject(parent)
    , m_notifier(notifier ? std::move(notifier) : std::make_unique<DBusNotifier>()) {}

NotificationService::~NotificationService() = default;

QCoro::Task<> NotificationService::requestAuthorization() {
    QPointer<NotificationService> self(this);
    const Result<bool> answer = co_await m_notifier->requestAuthorization();
    if (!self)
        co_return;
    if (!answer) {
        console.warning().noquote() << "Authorization failed:" << answer.error().description();
        co_return;
    }
    setAuthorized(*answer);
}

void NotificationService::setAuthorized(bool authorized) {
    if (m_authorized == authorized)
        return;
    m_authorized = authorized;
    Q_EMIT authorizedChanged(authorized);
}

QString NotificationService::reminderIdentifier(const QString& title, Date start) {
    // The start to the millisecond: the calendar store gives whole seconds, and a reminder read
    // again from the same event must replace its earlier self rather than stand beside it.
    const auto startMs = static_cast<qint64>(std::llround(start.secondsSinceReference() * 1000));
    return QString::fromLatin1(meetingReminderPrefix) + QString::number(static_cast<qint64>(qHash(title))) +
           u'-' + QString::number(startMs);
}

QString NotificationService::scheduleMeetingReminder(const QString& title, Date start, int minutesBefore) {
    if (!m_authorized)
        return {};
    const Date fireDate = start.addingSeconds(-double(minutesBefore) * 60);
    if (!(fireDate > Date::now()))
        return {};

    const QString identifier = reminderIdentifier(title, start);
    removePendingReminders({identifier});
    PendingReminder& reminder = m_pending[identifier];
    reminder.content = {identifier, QStringLiteral("Meeting Starting Soon"),
                        title + QStringLiteral(" starts in ") + QString::number(minutesBefore) +
                            QStringLiteral(" minutes"),
                        QString::fromLatin1(meetingReminderCategory)};
    reminder.fireDate = fireDate;
    reminder.timer = new QTimer(this);
    reminder.timer->setSingleShot(true);
    reminder.timer->setTimerType(Qt::PreciseTimer);
    connect(reminder.timer, &QTimer::timeout, this, [this, identifier] { fire(identifier); });
    arm(reminder);
    return identifier;
}

void NotificationService::arm(PendingReminder& reminder) {
    const double remainingMs = std::ceil(reminder.fireDate.secondsSince(Date::now()) * 1000);
    reminder.timer->start(int(std::clamp(remainingMs, 0.0, longestStepMs)));
}

void NotificationService::fire(const QString& identifier) {
    const auto it = m_pending.find(identifier);
    if (it == m_pending.end())
        return;
    // The timer counts on the monotonic clock, the meeting on the wall clock: after a suspend or a
    // clock change the two disagree, and the wall clock decides.
    if (it->second.fireDate > Date::now()) {
        arm(it->second);
        return;
    }
    const NotificationContent content = it->second.content;
    it->second.timer->deleteLater();
    m_pending.erase(it);
    // Permission taken back since the reminder was scheduled holds for it too.
    if (m_authorized)
        m_notifier->post(content);
}

QStringList NotificationService::pendingReminderIdentifiers() const {
    QStringList identifiers;
    for (const auto& [identifier, reminder] : m_pending)
        identifiers.append(identifier);
    return identifiers;
}

void NotificationService::removePendingReminders(const QStringList& identifiers) {
    for (const QString& identifier : identifiers) {
        const auto it = m_pending.find(identifier);
        if (it == m_pending.end())
            continue;
        it->second.timer->stop();
        it->second.timer->deleteLater();
        m_pending.erase(it);
    }
}

void NotificationService::notifySummaryReady(const QString& title) {
    if (!m_authorized)
        return;
    const QString body = title.isEmpty()
                             ? QStringLiteral("Your meeting summary and action items are ready to review.")
                             : u'"' + title + QStringLiteral("\" — summary and action items are ready.");
    m_notifier->post(
        {QStringLiteral("summary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
         QStringLiteral("Summary Ready"), body, QString::fromLatin1(summaryReadyCategory)});
}

} // namespace nuvra
