#include "services/EdsCalendarStore.h"

#include "services/ServicesLog.h"

#include <libecal/libecal.h>

#include <QTimeZone>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace nuvra {

namespace {

// The store works for the calendar service and speaks in its name.
const ComponentLog console = servicesLog("CalendarService");

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Runs a read inside a private GLib main context. Calendar clients deliver their signals and
// idle work to the context that was the thread's default when they were made; a private one
// keeps that off Qt's main loop, and draining it before it goes lets the last references EDS
// queued be dropped here rather than leak.
class PrivateMainContext {
public:
    PrivateMainContext()
        : m_context(g_main_context_new()) {
        g_main_context_push_thread_default(m_context);
    }
    ~PrivateMainContext() {
        drain();
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    PrivateMainContext(const PrivateMainContext&) = delete;
    PrivateMainContext& operator=(const PrivateMainContext&) = delete;

    // Runs what is queued so far, while the objects it refers to are still alive.
    void drain() {
        while (g_main_context_iteration(m_context, FALSE)) {
        }
    }

private:
    GMainContext* m_context;
};

QString takeMessage(GError* error) {
    QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return message;
}

// The desktop's source registry, made on first use and kept for the life of the process.
// A registry is meant to live long: it follows calendars being added, changed and removed
// through signals, which a thread of its own delivers here; and finalising one leaks GDBus
// bookkeeping inside GLib. When the store cannot be reached nothing is kept and the next call
// tries again. The registry's calls are safe from any thread.
Result<ESourceRegistry*> sharedRegistry() {
    static std::mutex mutex;
    static ESourceRegistry* registry = nullptr;
    std::lock_guard lock(mutex);
    if (registry)
        return registry;

    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    registry = e_source_registry_new_sync(nullptr, &error);
    g_main_context_pop_thread_default(context);
    if (!registry) {
        g_main_context_unref(context);
        // No session bus, no registry service on it, or one that does not answer: in every
        // case there is no calendar store to read.
        return CalendarError{CalendarError::Kind::storeUnavailable, takeMessage(error)};
    }
    // The thread owns the context and runs it for good.
    g_thread_unref(g_thread_new(
        "nuvra-calendar",
        [](gpointer data) -> gpointer {
            auto* loopContext = static_cast<GMainContext*>(data);
            g_main_context_push_thread_default(loopContext);
            GMainLoop* loop = g_main_loop_new(loopContext, FALSE);
            g_main_loop_run(loop);
            return nullptr;
        },
        context));
    return registry;
}

QString text(const gchar* value) {
    return value ? QString::fromUtf8(value) : QString();
}

// The property's text, or none when the component does not have the property. getter is the
// property's own accessor, which gives the value unescaped.
std::optional<QString> propertyText(ICalComponent* component, ICalPropertyKind kind,
                                    const gchar* (*getter)(ICalProperty*)) {
    GObjectPtr<ICalProperty> property(i_cal_component_get_first_property(component, kind));
    if (!property)
        return std::nullopt;
    return text(getter(property.get()));
}

QList<std::optional<QString>> participantNames(ICalComponent* component) {
    QList<std::optional<QString>> names;
    for (GObjectPtr<ICalProperty> attendee(
             i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY));
         attendee; attendee.reset(i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY))) {
        GObjectPtr<ICalParameter> name(
            i_cal_property_get_first_parameter(attendee.get(), I_CAL_CN_PARAMETER));
        if (name)
            names.append(text(i_cal_parameter_get_cn(name.get())));
        else
            names.append(std::nullopt);
    }
    return names;
}

// An occurrence's start or end as a moment. All-day dates begin at local midnight; times without
// a zone ("floating") are local times, as the calendar clients treat them.
Date momentOf(ICalTime* time) {
    if (i_cal_time_is_date(time)) {
        const QDate day(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
        return Date::fromDateTime(day.startOfDay());
    }
    // The time's zone stays the time's: it is lent, not given.
    ICalTimezone* zone = i_cal_time_get_timezone(time);
    if (zone || i_cal_time_is_utc(time)) {
        ICalTimezone* from = zone ? zone : i_cal_timezone_get_utc_timezone();
        return Date::fromDateTime(QDateTime::fromSecsSinceEpoch(i_cal_time_as_timet_with_zone(time, from)));
    }
    const QDate day(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
    const QTime clock(i_cal_time_get_hour(time), i_cal_time_get_minute(time), i_cal_time_get_second(time));
    return Date::fromDateTime(QDateTime(day, clock));
}

struct Collector {
    QString calendarId;
    QList<CalendarStoreEvent>* events;
};

gboolean collectOccurrence(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data,
                           GCancellable*, GError**) {
    auto* collector = static_cast<Collector*>(data);
    CalendarStoreEvent event;
    event.title = propertyText(component, I_CAL_SUMMARY_PROPERTY, i_cal_property_get_summary);
    event.startDate = momentOf(start);
    event.endDate = momentOf(end);
    event.participantNames = participantNames(component);
    event.notes = propertyText(component, I_CAL_DESCRIPTION_PROPERTY, i_cal_property_get_description);
    event.location = propertyText(component, I_CAL_LOCATION_PROPERTY, i_cal_property_get_location);
    event.calendarId = collector->calendarId;
    collector->events->append(std::move(event));
    return TRUE;
}

// Whether an occurrence falls in [start, end]: it begins before the end and is still running
// after the start; one without duration counts when it lies inside.
bool overlaps(const CalendarStoreEvent& event, Date start, Date end) {
    if (event.endDate <= event.startDate)
        return event.startDate >= start && event.startDate < end;
    return event.startDate < end && event.endDate > start;
}

QString sourceName(ESourceRegistry* registry, ESource* source) {
    const gchar* parentUid = e_source_get_parent(source);
    if (!parentUid)
        return {};
    GObjectPtr<ESource> parent(e_source_registry_ref_source(registry, parentUid));
    return parent ? text(e_source_get_display_name(parent.get())) : QString();
}

// The calendars to read: the named ones that exist and hold events, or every enabled one.
std::vector<GObjectPtr<ESource>> sourcesToRead(ESourceRegistry* registry, const QStringList& calendarIds) {
    std::vector<GObjectPtr<ESource>> sources;
    if (calendarIds.isEmpty()) {
        GList* enabled = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
        for (GList* item = enabled; item; item = item->next)
            sources.push_back(GObjectPtr<ESource>(E_SOURCE(item->data)));
        g_list_free(enabled); // the list's references now belong to sources
        return sources;
    }
    for (const auto& id : calendarIds) {
        GObjectPtr<ESource> source(e_source_registry_ref_source(registry, id.toUtf8().constData()));
        if (source && e_source_has_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR))
            sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace

Result<void> EdsCalendarStore::connect() {
    std::lock_guard lock(m_mutex);
    auto registry = sharedRegistry();
    if (!registry)
        return registry.error();
    return {};
}

Result<QList<CalendarInfo>> EdsCalendarStore::calendars() {
    std::lock_guard lock(m_mutex);
    auto registry = sharedRegistry();
    if (!registry)
        return registry.error();
    QList<CalendarInfo> calendars;
    GList* enabled = e_source_registry_list_enabled(*registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList* item = enabled; item; item = item->next) {
        ESource* source = E_SOURCE(item->data);
        auto* selectable =
            static_cast<ESourceSelectable*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        calendars.append(CalendarInfo{text(e_source_get_uid(source)), text(e_source_get_display_name(source)),
                                      sourceName(*registry, source),
                                      text(e_source_selectable_get_color(selectable))});
    }
    g_list_free_full(enabled, g_object_unref);
    return calendars;
}

Result<QList<CalendarStoreEvent>> EdsCalendarStore::events(Date start, Date end,
                                                           const QStringList& calendarIds) {
    std::lock_guard lock(m_mutex);
    PrivateMainContext context;
    auto registry = sharedRegistry();
    if (!registry)
        return registry.error();

    const auto sources = sourcesToRead(*registry, calendarIds);
    // The calendar backends pre-select events by time before expanding them, and that
    // pre-selection can misplace an event written in a named zone by as much as the zone's
    // offset from UTC. A day's margin on each side lets every candidate through; the
    // occurrences, whose times are right, are cut to the window below.
    constexpr time_t margin = 24 * 60 * 60;
    const time_t from = start.toDateTime().toSecsSinceEpoch() - margin;
    const time_t to = end.toDateTime().toSecsSinceEpoch() + margin;
    // Lent by libical's table of built-in zones.
    ICalTimezone* localZone = i_cal_timezone_get_builtin_timezone(QTimeZone::systemTimeZoneId().constData());
    QList<CalendarStoreEvent> events;
    QString lastFailure;
    int opened = 0;
    for (const auto& source : sources) {
        const QString id = text(e_source_get_uid(source.get()));
        GError* error = nullptr;
        // No wait for a remote calendar to come online (-1): its cached copy answers at once, and
        // the wait would need a main loop that nothing runs here.
        GObjectPtr<ECalClient> client(E_CAL_CLIENT(e_cal_client_connect_sync(
            source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, &error)));
        if (!client) {
            lastFailure = takeMessage(error);
            console.warning().noquote()
                << QStringLiteral("Skipping calendar \"%1\" (%2): %3")
                       .arg(text(e_source_get_display_name(source.get())), id, lastFailure);
            continue;
        }
        ++opened;
        // Floating times in the calendar are meant as the user's local time, the one the rest
        // of Nuvra shows.
        if (localZone)
            e_cal_client_set_default_timezone(client.get(), localZone);
        Collector collector{id, &events};
        e_cal_client_generate_instances_sync(client.get(), from, to, nullptr, collectOccurrence, &collector);
        context.drain();
    }
    if (opened == 0 && !sources.empty())
        return CalendarError{CalendarError::Kind::failed, lastFailure};
    events.removeIf([&](const CalendarStoreEvent& event) { return !overlaps(event, start, end); });
    // Occurrences come calendar by calendar; in time order the first one is the next meeting.
    std::stable_sort(
        events.begin(), events.end(),
        [](const CalendarStoreEvent& a, const CalendarStoreEvent& b) { return a.startDate < b.startDate; });
    return events;
}

} // namespace nuvra
