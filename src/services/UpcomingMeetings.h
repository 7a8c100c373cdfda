#pragma once

#include "services/CalendarEvent.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QTimer;

namespace nuvra {

class AppSettings;
class CalendarService;

// The user's meetings of the coming day, read from the calendar for the whole application: the idle
// screen offers the next of them, the tray names it under "Up Next" and the reminders follow them,
// all from this one list, so they never disagree. While the calendar is switched off in the settings
// the list is empty and the calendar is not asked.
//
// The calendar is read again every 15 minutes whether or not a window shows it, whenever the
// calendar settings change, and when a screen or the launch asks for it. A newer read supersedes an
// older one still on its way; a read that outlives the model touches nothing. Main thread.
class UpcomingMeetings final : public QObject {
    Q_OBJECT

public:
    static constexpr int upcomingMinutes = 1440;
    static constexpr int reloadIntervalMs = 15 * 60 * 1000;

    // How the latest applied read went.
    enum class Outcome {
        // Not read yet.
        none,
        calendarOff,
        accessRefused,
        // The store could not be reached; error() says why.
        accessFailed,
        // The events could not be read; error() says why.
        readFailed,
        read,
    };

    UpcomingMeetings(CalendarService& calendar, AppSettings& settings, QObject* parent = nullptr);
    ~UpcomingMeetings() override;

    // Reads the calendar again now. The task ends when this read has been applied, or when a newer
    // one has taken its place.
    QCoro::Task<> reload();

    // The events of the latest read, in the calendar's order; a read that failed leaves none.
    const QList<CalendarEvent>& events() const { return m_events; }
    // The first of them that has not ended: the meeting the idle screen offers and the tray names.
    std::optional<CalendarEvent> nextEvent() const;
    Outcome outcome() const { return m_outcome; }
    // The description of the error behind accessFailed or readFailed.
    QString error() const { return m_error; }
    // True when the latest read says what the calendar holds: it was read, or it is switched off.
    // A refused or failed read says nothing about it.
    bool readsCalendar() const { return m_outcome == Outcome::read || m_outcome == Outcome::calendarOff; }

Q_SIGNALS:
    // A read has been applied: the events, the outcome and the next event are new.
    void eventsApplied();
    // The next event has ended and another (or none) takes its place, between reads.
    void nextEventChanged();

private:
    void apply(QList<CalendarEvent> events, Outcome outcome, QString error = {});
    void waitForNextEventEnd();

    CalendarService& m_calendar;
    AppSettings& m_settings;
    QList<CalendarEvent> m_events;
    Outcome m_outcome = Outcome::none;
    QString m_error;
    quint64 m_generation = 0;
    QTimer* m_reloadTimer = nullptr;
    QTimer* m_eventEndTimer = nullptr;
};

} // namespace nuvra
