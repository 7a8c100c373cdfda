/*
 * Runs the blocking calendar store calls as background jobs and resumes the awaiting coroutine
 * with their answers. Each job copies the shared store pointer and hands back a Result wrapped in
 * an optional. Failures are logged, then returned to the caller, except that the calendar list
 * turns them into an empty list. upcomingEvents gives nothing until requestAccess has succeeded
 * once, since only that sets the authorized flag, while calendars connects by itself and leaves
 * the flag alone.
 */
#include "services/CalendarService.h"

#include "core/BackgroundJob.h"
#include "services/EdsCalendarStore.h"
#include "services/ServicesLog.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <utility>

namespace nuvra {

namespace {

const ComponentLog console = servicesLog("CalendarService");
// The calendar list is what the Integrations settings show; its failures are logged under that name.
const ComponentLog integrationsConsole = servicesLog("Integrations");

// QFuture wants a default-constructible result, which Result<T> is not.
template <typename T> using Answer = std::optional<Result<T>>;

// The ids of the chosen calendars that the store knows, in the store's order; empty means all.
QStringList chosenCalendars(const QList<CalendarInfo>& calendars, const QSet<QString>& wanted) {
    // With the store listing b, a and wanted holding a, z, the result is just a. If only z is
    // wanted the result is empty, which events() reads as every calendar.
    QStringList chosen;
    if (wanted.isEmpty())
        return chosen;
    for (const auto& calendar : calendars) {
        if (wanted.contains(calendar.id))
            chosen.append(calendar.id);
    }
    return chosen;
}

} // namespace

CalendarService::CalendarService(QObject* parent)
    : CalendarService(std::make_shared<EdsCalendarStore>(), parent) {}

CalendarService::CalendarService(std::shared_ptr<CalendarStore> store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store)) {}

CalendarService::~CalendarService() = default;

void CalendarService::setAuthorized(bool authorized) {
    // A repeated grant emits nothing, so listeners hear of changes only.
    if (m_authorized == authorized)
        return;
    m_authorized = authorized;
    Q_EMIT authorizedChanged(authorized);
}

QCoro::Task<Result<bool>> CalendarService::requestAccess() {
    QPointer<CalendarService> self(this);
    // The worker holds the store itself, so a service deleted meanwhile leaves it nothing dangling.
    // The future is named rather than awaited as a temporary: GCC 12 destroys a temporary's
    // captures twice when it lives across the suspension.
    QFuture<Answer<void>> future =
        BackgroundJob::run([store = m_store] { return Answer<void>(store->connect()); });
    const Answer<void> answer = co_await future;
    // The job fills the optional on every path, so only the Result inside needs checking.
    if (!answer->hasValue()) {
        console.warning().noquote() << "Calendar access failed:" << answer->error().description();
        co_return answer->error();
    }
    // The service may have been deleted during the await, so the flag is set only if it still
    // exists; the caller gets true either way.
    if (self)
        self->setAuthorized(true);
    co_return true;
}

QCoro::Task<Result<QList<CalendarEvent>>> CalendarService::upcomingEvents(int withinMinutes,
                                                                          QSet<QString> calendarIds) {
    if (!m_authorized)
        co_return QList<CalendarEvent>();
    // Both ends are measured from one instant: at 10:00 with 60 minutes the window is 9:55 to
    // 11:00.
    const Date now = Date::now();
    const Date start = now.addingSeconds(-minutesBeforeNow * 60.0);
    const Date end = now.addingSeconds(withinMinutes * 60.0);

    QFuture<Answer<QList<CalendarStoreEvent>>> future =
        BackgroundJob::run([store = m_store, calendarIds = std::move(calendarIds), start, end] {
            QStringList chosen;
            // Without a choice there is nothing to match, so the listing is skipped.
            if (!calendarIds.isEmpty()) {
                auto calendars = store->calendars();
                // A failed lookup fails the whole call; going on with an empty list would search
                // every calendar instead of the chosen ones.
                if (!calendars)
                    return Answer<QList<CalendarStoreEvent>>(calendars.error());
                chosen = chosenCalendars(calendars.value(), calendarIds);
            }
            return Answer<QList<CalendarStoreEvent>>(store->events(start, end, chosen));
        });
    const Answer<QList<CalendarStoreEvent>> answer = co_await future;
    if (!answer->hasValue()) {
        console.warning().noquote() << "Reading upcoming events failed:" << answer->error().description();
        co_return answer->error();
    }
    // No member is read after the await, so the conversion does not depend on the service still
    // existing.
    QList<CalendarEvent> events;
    events.reserve(answer->value().size());
    for (const auto& event : answer->value())
        events.append(CalendarEvent::fromStoreEvent(event));
    co_return events;
}

QCoro::Task<QList<CalendarInfo>> CalendarService::calendars() {
    QFuture<Answer<QList<CalendarInfo>>> future = BackgroundJob::run([store = m_store] {
        if (auto connected = store->connect(); !connected)
            return Answer<QList<CalendarInfo>>(connected.error());
        return Answer<QList<CalendarInfo>>(store->calendars());
    });
    const Answer<QList<CalendarInfo>> answer = co_await future;
    if (!answer->hasValue()) {
        integrationsConsole.warning().noquote()
            << "Listing the calendars failed:" << answer->error().description();
        co_return QList<CalendarInfo>();
    }
    co_return sortedBySourceName(answer->value());
}

QList<CalendarInfo> CalendarService::sortedBySourceName(QList<CalendarInfo> calendars) {
    std::stable_sort(calendars.begin(), calendars.end(), [](const CalendarInfo& a, const CalendarInfo& b) {
        return QString::compare(a.sourceName, b.sourceName, Qt::CaseSensitive) < 0;
    });
    return calendars;
}

} // namespace nuvra
