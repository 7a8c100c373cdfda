#pragma once

#include "core/Date.h"
#include "engine/Notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>

class QTimer;

namespace nuvra {

// The application's local notifications: a reminder shortly before a calendar meeting and a notice when
// a meeting's summary is ready. Nothing is shown or scheduled until the user has allowed notifications
// in this run (requestAuthorization).
//
// Reminders wait in this process: each is a timer under its identifier, replaced when a reminder with
// the same identifier is scheduled again and dropped when removed, fired or when the service goes.
// Main thread only.
class NotificationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool authorized READ authorized NOTIFY authorizedChanged)

public:
    static constexpr auto meetingReminderCategory = "MEETING_REMINDER";
    static constexpr auto summaryReadyCategory = "SUMMARY_READY";
    // Every meeting reminder's identifier begins with this.
    static constexpr auto meetingReminderPrefix = "meeting-";

    // Without a notifier, notifications go to the desktop's notification service on the session bus.
    explicit NotificationService(std::unique_ptr<Notifier> notifier = nullptr, QObject* parent = nullptr);
    ~NotificationService() override;

    bool authorized() const { return m_authorized; }

    // Asks the desktop once; on an error `authorized` keeps its value and the error is logged.
    QCoro::Task<> requestAuthorization();

    // Schedules "Meeting Starting Soon" for `minutesBefore` minutes before `start`, replacing the
    // pending reminder of the same meeting; nothing when that moment is not in the future or
    // notifications are not allowed. Gives the reminder's identifier, empty when nothing was scheduled.
    QString scheduleMeetingReminder(const QString& title, Date start, int minutesBefore);
    // Shows "Summary Ready" at once.
    void notifySummaryReady(const QString& title);

    QStringList pendingReminderIdentifiers() const;
    void removePendingReminders(const QStringList& identifiers);

    // One meeting's reminder: the same title and start always give the same identifier, and two
    // meetings of the same title at different times give two.
    static QString reminderIdentifier(const QString& title, Date start);

Q_SIGNALS:
    void authorizedChanged(bool authorized);

private:
    struct PendingReminder {
        NotificationContent content;
        Date fireDate;
        QTimer* timer = nullptr;
    };

    void setAuthorized(bool authorized);
    void arm(PendingReminder& reminder);
    void fire(const QString& identifier);

    std::unique_ptr<Notifier> m_notifier;
    bool m_authorized = false;
    std::map<QString, PendingReminder> m_pending;
};

} // namespace nuvra
