#pragma once

#include "core/Result.h"
#include "services/CalendarEvent.h"
#include "services/CalendarStore.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace nuvra {

// The user's upcoming meetings from the desktop's calendar store, for the meeting context of a
// recording. Access is asked for once per instance; after that every read queries the store
// afresh (nothing is cached), limited to the calendars the user enabled.
//
// Lives on the main thread; the store's calls run on worker threads and are awaited, so no call
// blocks the caller. Each owner makes its own instance, and access is per instance.
class CalendarService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool authorized READ authorized NOTIFY authorizedChanged)

public:
    // Over the desktop's calendar store (Evolution Data Server).
    explicit CalendarService(QObject* parent = nullptr);
    explicit CalendarService(std::shared_ptr<CalendarStore> store, QObject* parent = nullptr);
    ~CalendarService() override;

    bool authorized() const { return m_authorized; }

    // Asks the store whether it answers; that is what access means here. Gives true and marks
    // the service authorized when it does. When the store cannot be reached the error says so
    // and authorized keeps its former value.
    QCoro::Task<Result<bool>> requestAccess();

    // The events from five minutes ago to withinMinutes from now, recurring events expanded, in
    // the store's order. Only the calendars whose ids are in calendarIds are searched; when the
    // set is empty or none of its ids names an existing calendar, every calendar is. Before
    // access was granted this is the empty list and the store is not asked.
    QCoro::Task<Result<QList<CalendarEvent>>> upcomingEvents(int withinMinutes, QSet<QString> calendarIds);

    // The store's calendars of events, read on a worker thread and sorted by sortedBySourceName.
    // Asks the store whether it answers first, as every load of the list does, so it needs no
    // earlier requestAccess. A store that cannot be reached gives the empty list, and says why in
    // the log.
    QCoro::Task<QList<CalendarInfo>> calendars();

    // Grouped by the account that holds them: ascending by source name in plain, case-sensitive
    // comparison ("Home" < "Work" < "home"), stable, so the calendars of one account keep the
    // store's order. Titles play no part.
    static QList<CalendarInfo> sortedBySourceName(QList<CalendarInfo> calendars);

    // How far back the window of upcomingEvents reaches, so a meeting that has just begun is
    // still offered.
    static constexpr int minutesBeforeNow = 5;

Q_SIGNALS:
    void authorizedChanged(bool authorized);

private:
    void setAuthorized(bool authorized);

    std::shared_ptr<CalendarStore> m_store;
    bool m_authorized = false;
};

} // namespace nuvra
