#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nuvra {

// Why the calendar store could not answer.
struct CalendarError {
    enum class Kind {
        storeUnavailable, // nothing answers for the calendar store on the session bus
        failed,           // the store answered but refused or failed the request
    };
    Kind kind = Kind::failed;
    QString detail; // the store's own words, for the log and the failed case

    QString errorDescription() const;
};

// One calendar of events as the store lists it.
struct CalendarInfo {
    QString id;
    QString title;
    // The account (or the local store) that holds the calendar; empty when the store names none.
    QString sourceName;
    // "#rrggbb", or empty when the calendar has no colour of its own.
    QString color;

    friend bool operator==(const CalendarInfo&, const CalendarInfo&) = default;
};

// One occurrence of an event as the store holds it: a recurring event gives one of these per
// occurrence, each with its own start and end. Absent fields stay absent; turning them into what
// the rest of the system shows is CalendarEvent's job.
struct CalendarStoreEvent {
    std::optional<QString> title;
    Date startDate;
    Date endDate;
    // One entry per participant, in the store's order; none for a participant without a name.
    QList<std::optional<QString>> participantNames;
    std::optional<QString> notes;
    std::optional<QString> location;
    QString calendarId;
};

// The desktop's calendar store, behind a seam so that the rest of the system can run against a
// stand-in. Calls block, so callers make them off the main thread; an implementation may be called
// from several worker threads and serialises what needs it.
class CalendarStore {
public:
    virtual ~CalendarStore() = default;

    // Succeeds when the store answers; that answer is what grants access on this desktop.
    virtual Result<void> connect() = 0;

    // The enabled calendars of events, in the store's order.
    virtual Result<QList<CalendarInfo>> calendars() = 0;

    // Every occurrence that overlaps [start, end] in the given calendars (all enabled calendars
    // when the list is empty), recurring events expanded, in the store's order. A calendar that
    // cannot be opened is left out; the call fails only when none of them can be read.
    virtual Result<QList<CalendarStoreEvent>> events(Date start, Date end,
                                                     const QStringList& calendarIds) = 0;
};

} // namespace nuvra
