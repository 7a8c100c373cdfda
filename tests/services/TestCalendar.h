#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

typedef struct _ECalClient ECalClient;
typedef struct _ESource ESource;
typedef struct _ESourceRegistry ESourceRegistry;

namespace nuvra::test {

// Writes events into a calendar of the test session's Evolution Data Server, the way another
// calendar program would, and takes them away again when it goes. Either the built-in local
// calendar ("system-calendar") or a new local calendar of its own, which it removes as well.
class TestCalendar {
public:
    // error receives the reason when nullptr is returned.
    static std::unique_ptr<TestCalendar> openSystemCalendar(QString* error);
    // color: "#rrggbb", or empty for a calendar without a colour of its own.
    static std::unique_ptr<TestCalendar> createLocalCalendar(const QString& displayName, QString* error,
                                                             const QString& color = {});
    // A calendar the registry lists but whose backend does not exist, like an account whose
    // backend was uninstalled; events cannot be added to it.
    static std::unique_ptr<TestCalendar> createUnreadableCalendar(const QString& displayName, QString* error);
    ~TestCalendar();

    QString id() const;

    // Adds one VEVENT (its text, without the VCALENDAR around it); gives its UID, or an empty text
    // and the reason in error.
    QString addEvent(const QString& vevent, QString* error);
    // Deletes an event added here, as the user would in another calendar program; false and the
    // reason in error when the calendar refuses.
    bool removeEvent(const QString& uid, QString* error);

    // Stores the zone of a location ("America/New_York") with the calendar, as calendar programs
    // do before they write an event in it; gives the TZID that events then name, or an empty
    // text and the reason in error.
    QString addTimezone(const QString& location, QString* error);

    // The iCalendar form of a moment in UTC ("20261212T153000Z").
    static QString utc(const QDateTime& moment);

private:
    static std::unique_ptr<TestCalendar> createCalendar(const QString& displayName, const char* backend,
                                                        QString* error, const QString& color = {});
    TestCalendar(ESourceRegistry* registry, ESource* source, ECalClient* client, bool ownsSource);

    ESourceRegistry* m_registry;
    ESource* m_source;
    ECalClient* m_client;
    bool m_ownsSource;
    QStringList m_uids;
};

} // namespace nuvra::test
