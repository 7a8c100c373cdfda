/*
 * Turns the list of upcoming meetings into scheduled notifications. An applied read schedules a
 * reminder for each event and then withdraws the pending ones that no event accounts for. No list
 * of reminders is kept here: the notification service's pending identifiers are compared with the
 * current events each time.
 */
#include "app/MeetingReminders.h"

#include "app/AppLog.h"
#include "engine/NotificationService.h"
#include "services/UpcomingMeetings.h"

#include <QSet>

namespace nuvra {

namespace {

const ComponentLog console = appLog("MeetingReminders");

} // namespace

MeetingReminders::MeetingReminders(UpcomingMeetings& meetings, NotificationService& notifications,
                                   QObject* parent)
    : QObject(parent)
    , m_meetings(meetings)
    , m_notifications(notifications) {
    connect(&m_meetings, &UpcomingMeetings::eventsApplied, this, &MeetingReminders::follow);
    // Only schedules: a change of permission does not alter the events, so there is nothing to
    // withdraw.
    connect(&m_notifications, &NotificationService::authorizedChanged, this, [this](bool authorized) {
        if (authorized && m_meetings.readsCalendar())
            schedule();
    });
}

void MeetingReminders::follow() {
    if (!m_meetings.readsCalendar())
        return;
    schedule();
    withdrawOthers();
}

void MeetingReminders::schedule() {
    for (const CalendarEvent& event : m_meetings.events())
        m_notifications.scheduleMeetingReminder(event.title, event.startDate, minutesBefore);
}

// The meeting reminders are the calendar's: one whose meeting the latest read no longer has was
// cancelled or moved.
void MeetingReminders::withdrawOthers() {
    QSet<QString> kept;
    // Matching works only while this identifier equals the one the service gave the reminder when
    // it was scheduled.
    for (const CalendarEvent& event : m_meetings.events())
        kept.insert(NotificationService::reminderIdentifier(event.title, event.startDate));
    QStringList gone;
    for (const QString& identifier : m_notifications.pendingReminderIdentifiers()) {
        // The prefix test leaves pending notifications of other kinds alone.
        if (identifier.startsWith(QLatin1String(NotificationService::meetingReminderPrefix)) &&
            !kept.contains(identifier))
            gone.append(identifier);
    }
    if (!gone.isEmpty()) {
        console.info().noquote() << "Withdrawing" << gone.size() << "reminders of meetings no longer ahead";
        m_notifications.removePendingReminders(gone);
    }
}

} // namespace nuvra
