/*
 * Holds one list of calendar events, which reload() replaces through apply(). A repeating timer
 * and two settings signals start reloads; a single-shot timer set for the end of the next event
 * lets that event move on without a read. Reloads may overlap, so each takes a number from
 * m_generation and gives up after a wait if a newer one has started.
 */
#include "services/UpcomingMeetings.h"

#include "core/AppSettings.h"
#include "services/CalendarService.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace nuvra {

namespace {

// A timer's interval is an int of milliseconds; an end further ahead is waited for in steps.
constexpr qint64 longestEventWaitMs = 24LL * 60 * 60 * 1000;

} // namespace

UpcomingMeetings::UpcomingMeetings(CalendarService& calendar, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_calendar(calendar)
    , m_settings(settings) {
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setObjectName(QStringLiteral("calendarReloadTimer"));
    m_reloadTimer->setInterval(reloadIntervalMs);
    connect(m_reloadTimer, &QTimer::timeout, this, [this] { reload(); });
    m_reloadTimer->start();

    m_eventEndTimer = new QTimer(this);
    m_eventEndTimer->setSingleShot(true);
    connect(m_eventEndTimer, &QTimer::timeout, this, [this] {
        // Re-armed before the signal, so a slot already finds the timer set for what follows.
        waitForNextEventEnd();
        Q_EMIT nextEventChanged();
    });

    for (auto changed : {&AppSettings::calendarEnabledChanged, &AppSettings::enabledCalendarIDsChanged})
        connect(&m_settings, changed, this, [this] { reload(); });
}

UpcomingMeetings::~UpcomingMeetings() = default;

std::optional<CalendarEvent> UpcomingMeetings::nextEvent() const {
    const Date now = Date::now();
    for (const CalendarEvent& event : m_events) {
        // Strictly later: an event that ends exactly now is over.
        if (event.endDate > now)
            return event;
    }
    return std::nullopt;
}

QCoro::Task<> UpcomingMeetings::reload() {
    QPointer<UpcomingMeetings> self(this);
    // Counted before the settings check, so switching the calendar off also supersedes a read
    // still waiting.
    const quint64 generation = ++m_generation;
    if (!m_settings.calendarEnabled()) {
        apply({}, Outcome::calendarOff);
        co_return;
    }
    // The service is the application's and outlives this model; its own awaits survive either.
    QPointer<CalendarService> service = &m_calendar;
    auto access = service->requestAccess();
    const Result<bool> granted = co_await access;
    // self comes first, because m_generation is a member and the model may be gone after the wait.
    if (!self || !service || generation != m_generation)
        co_return;
    if (!granted) {
        apply({}, Outcome::accessFailed, granted.error().description());
        co_return;
    }
    if (!*granted) {
        apply({}, Outcome::accessRefused);
        co_return;
    }
    auto reading = service->upcomingEvents(upcomingMinutes, m_settings.enabledCalendarIDs());
    const Result<QList<CalendarEvent>> events = co_await reading;
    if (!self || generation != m_generation)
        co_return;
    if (!events) {
        apply({}, Outcome::readFailed, events.error().description());
        co_return;
    }
    apply(events.value(), Outcome::read);
}

void UpcomingMeetings::apply(QList<CalendarEvent> events, Outcome outcome, QString error) {
    m_events = std::move(events);
    m_outcome = outcome;
    m_error = std::move(error);
    waitForNextEventEnd();
    Q_EMIT eventsApplied();
}

void UpcomingMeetings::waitForNextEventEnd() {
    m_eventEndTimer->stop();
    const std::optional<CalendarEvent> event = nextEvent();
    if (!event)
        return;
    const double untilEnd = event->endDate.secondsSince(Date::now());
    // Rounded up, so 1.2345 s gives 1235 ms. The clamp turns an end just passed into 0, and an end
    // 30 hours ahead waits 24 hours, then the rest.
    m_eventEndTimer->start(int(std::clamp<double>(std::ceil(untilEnd * 1000), 0, longestEventWaitMs)));
}

} // namespace nuvra
