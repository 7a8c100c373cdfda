/*
 * Gives tests working calendars through the blocking calls of Evolution Data Server's client
 * library. Opening one builds a registry, a source and, where the calendar can be opened, a
 * client, and passes these references to a TestCalendar, whose destructor releases them. Until
 * that hand-over, a step that fails releases what was gathered so far, leaves the reason in the
 * caller's error and returns null. The UIDs of added events are kept in one list, so that the
 * destructor can remove what a test left behind.
 */
#include "TestCalendar.h"

#include <libecal/libecal.h>

#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

namespace nuvra::test {

namespace {

// Takes over the error: its text is copied before g_clear_error frees it, so the caller must not
// use its pointer afterwards.
QString takeMessage(GError* error) {
    QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return message;
}

// The caller owns the client it gets and must release it.
ECalClient* connectClient(ESource* source, QString* error) {
    // A calendar just added is known to our registry when the commit returns, but the calendar
    // factory and its backend process keep registries of their own, which hear of it a moment
    // later; until then opening it fails with "No such source for UID" (G_IO_ERROR_NOT_FOUND).
    // Nothing announces when they have caught up, so ask again for a while, generously for a
    // loaded machine.
    QDeadlineTimer deadline(std::chrono::seconds(30));
    for (;;) {
        GError* gerror = nullptr;
        EClient* client =
            e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, &gerror);
        if (client)
            return E_CAL_CLIENT(client);
        // Only "not found" is worth another try; a different error ends the loop at once. The
        // deadline is looked at after a failed try, so there is at least one.
        if (!g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) || deadline.hasExpired()) {
            *error = QStringLiteral("cannot open the calendar: ") + takeMessage(gerror);
            return nullptr;
        }
        // The next pass starts with a new gerror, so this one would leak if it were not freed
        // here.
        g_clear_error(&gerror);
        QThread::msleep(100);
    }
}

} // namespace

// Adopts the three references without adding its own; client is null for a calendar that cannot be
// opened.
TestCalendar::TestCalendar(ESourceRegistry* registry, ESource* source, ECalClient* client, bool ownsSource)
    : m_registry(registry)
    , m_source(source)
    , m_client(client)
    , m_ownsSource(ownsSource) {}

std::unique_ptr<TestCalendar> TestCalendar::openSystemCalendar(QString* error) {
    GError* gerror = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &gerror);
    if (!registry) {
        *error = QStringLiteral("no source registry: ") + takeMessage(gerror);
        return nullptr;
    }
    ESource* source = e_source_registry_ref_builtin_calendar(registry);
    ECalClient* client = source ? connectClient(source, error) : nullptr;
    // With a source at hand connectClient has already given the reason, so error is filled here
    // only when there was no source.
    if (!client) {
        if (source)
            g_object_unref(source);
        else
            *error = QStringLiteral("the registry has no system calendar");
        g_object_unref(registry);
        return nullptr;
    }
    // The false keeps the destructor from deleting the session's built-in calendar.
    return std::unique_ptr<TestCalendar>(new TestCalendar(registry, source, client, false));
}

std::unique_ptr<TestCalendar> TestCalendar::createLocalCalendar(const QString& displayName, QString* error,
                                                                const QString& color) {
    return createCalendar(displayName, "local", error, color);
}

std::unique_ptr<TestCalendar> TestCalendar::createUnreadableCalendar(const QString& displayName,
                                                                     QString* error) {
    return createCalendar(displayName, "nuvra-no-such-backend", error);
}

std::unique_ptr<TestCalendar> TestCalendar::createCalendar(const QString& displayName, const char* backend,
                                                           QString* error, const QString& color) {
    GError* gerror = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &gerror);
    if (!registry) {
        *error = QStringLiteral("no source registry: ") + takeMessage(gerror);
        return nullptr;
    }
    ESource* source = e_source_new(nullptr, nullptr, &gerror);
    e_source_set_parent(source, "local-stub");
    e_source_set_display_name(source, displayName.toUtf8().constData());
    auto* calendar =
        static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    e_source_backend_set_backend_name(calendar, backend);
    if (!color.isEmpty())
        e_source_selectable_set_color(E_SOURCE_SELECTABLE(calendar), color.toUtf8().constData());
    if (!e_source_registry_commit_source_sync(registry, source, nullptr, &gerror)) {
        *error = QStringLiteral("cannot add a calendar: ") + takeMessage(gerror);
        g_object_unref(source);
        g_object_unref(registry);
        return nullptr;
    }
    // A calendar whose backend does not exist cannot be opened; it is only listed.
    const bool readable = qstrcmp(backend, "local") == 0;
    // The unreadable calendar keeps a null client, which addEvent and removeEvent test for, while
    // id() needs only the source.
    ECalClient* client = readable ? connectClient(source, error) : nullptr;
    if (readable && !client) {
        // The commit has already listed the calendar, so it is taken out again. This call's own
        // failure is ignored, and error keeps connectClient's reason.
        e_source_remove_sync(source, nullptr, nullptr);
        g_object_unref(source);
        g_object_unref(registry);
        return nullptr;
    }
    return std::unique_ptr<TestCalendar>(new TestCalendar(registry, source, client, true));
}

// Events go first, while the client still exists. A calendar without a client has no UIDs, since
// addEvent refuses it, so the loop never uses a null client.
TestCalendar::~TestCalendar() {
    for (const auto& uid : std::as_const(m_uids)) {
        e_cal_client_remove_object_sync(m_client, uid.toUtf8().constData(), nullptr, E_CAL_OBJ_MOD_ALL,
                                        E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr);
    }
    if (m_client)
        g_object_unref(m_client);
    if (m_ownsSource)
        e_source_remove_sync(m_source, nullptr, nullptr);
    g_object_unref(m_source);
    g_object_unref(m_registry);
}

QString TestCalendar::id() const {
    return QString::fromUtf8(e_source_get_uid(m_source));
}

QString TestCalendar::addEvent(const QString& vevent, QString* error) {
    if (!m_client) {
        *error = QStringLiteral("this calendar cannot be written");
        return {};
    }
    ICalComponent* component = i_cal_component_new_from_string(vevent.toUtf8().constData());
    if (!component) {
        *error = QStringLiteral("not an iCalendar event: ") + vevent;
        return {};
    }
    GError* gerror = nullptr;
    gchar* uid = nullptr;
    const gboolean created = e_cal_client_create_object_sync(m_client, component, E_CAL_OPERATION_FLAG_NONE,
                                                             &uid, nullptr, &gerror);
    // Released before the result is looked at, so both outcomes free the component.
    g_object_unref(component);
    if (!created) {
        *error = QStringLiteral("the calendar refused the event: ") + takeMessage(gerror);
        return {};
    }
    const QString result = QString::fromUtf8(uid);
    g_free(uid);
    // Remembered so that the destructor removes the event unless removeEvent did so first.
    m_uids.append(result);
    return result;
}

bool TestCalendar::removeEvent(const QString& uid, QString* error) {
    if (!m_client) {
        *error = QStringLiteral("this calendar cannot be written");
        return false;
    }
    GError* gerror = nullptr;
    // No recurrence id together with E_CAL_OBJ_MOD_ALL removes a repeating event as a whole.
    if (!e_cal_client_remove_object_sync(m_client, uid.toUtf8().constData(), nullptr, E_CAL_OBJ_MOD_ALL,
                                         E_CAL_OPERATION_FLAG_NONE, nullptr, &gerror)) {
        *error = QStringLiteral("the calendar refused to delete the event: ") + takeMessage(gerror);
        return false;
    }
    // Forgotten only after success; after a refusal the destructor tries once more.
    m_uids.removeAll(uid);
    return true;
}

QString TestCalendar::addTimezone(const QString& location, QString* error) {
    // Built-in zones are lent by libical, not given.
    ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(location.toUtf8().constData());
    if (!zone) {
        *error = QStringLiteral("no built-in zone for ") + location;
        return {};
    }
    GError* gerror = nullptr;
    if (!e_cal_client_add_timezone_sync(m_client, zone, nullptr, &gerror)) {
        *error = QStringLiteral("the calendar refused the zone: ") + takeMessage(gerror);
        return {};
    }
    // The TZID is read from the zone because it can differ from the location's name.
    return QString::fromUtf8(i_cal_timezone_get_tzid(zone));
}

// Converting first makes the literal Z true: 16:30 at UTC+1 on 12 December 2026 gives
// "20261212T153000Z".
QString TestCalendar::utc(const QDateTime& moment) {
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

} // namespace nuvra::test
