#pragma once

#include "services/CalendarStore.h"

#include <mutex>

namespace nuvra {

// The calendar store of the desktop: Evolution Data Server, which also carries the calendars of
// online accounts the user added in the desktop's settings. Its source registry lists the
// calendars; a calendar client per calendar expands recurring events into occurrences.
//
// One source registry serves the whole process and stays up to date on a thread of its own.
// Each read opens the calendar clients it needs anew and closes them again, inside a GLib main
// context of its own, so nothing EDS queues for later lands on the thread that runs Qt's event
// loop. Calls on one store are serialised.
class EdsCalendarStore final : public CalendarStore {
public:
    Result<void> connect() override;
    Result<QList<CalendarInfo>> calendars() override;
    Result<QList<CalendarStoreEvent>> events(Date start, Date end, const QStringList& calendarIds) override;

private:
    std::mutex m_mutex;
};

} // namespace nuvra
