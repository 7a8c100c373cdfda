#pragma once

#include <QObject>

namespace nuvra {

class NotificationService;
class UpcomingMeetings;

// One desktop reminder five minutes before each meeting of the coming day, kept in step with the
// upcoming meetings: every read of the calendar asks for them again, and a meeting the read no longer
// holds (cancelled or moved) loses its reminder. A read that was refused or failed says nothing
// about the calendar and leaves the reminders as they are. Reminders asked for before the desktop
// allowed notifications were dropped by it, so they are asked for again once it does. Main thread.
class MeetingReminders final : public QObject {
    Q_OBJECT

public:
    static constexpr int minutesBefore = 5;

    MeetingReminders(UpcomingMeetings& meetings, NotificationService& notifications,
                     QObject* parent = nullptr);

private:
    void follow();
    void schedule();
    void withdrawOthers();

    UpcomingMeetings& m_meetings;
    NotificationService& m_notifications;
};

} // namespace nuvra
