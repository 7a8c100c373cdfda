// The calendar service against the test session's Evolution Data Server, and its window and
// calendar choice against a stand-in store that records what it was asked.
#include "Await.h"
#include "TestCalendar.h"
#include "TestRunner.h"

#include "services/CalendarService.h"
#include "services/EdsCalendarStore.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

#include <QRegularExpression>

#include <algorithm>
#include <mutex>

using namespace nuvra;
using namespace nuvra::test;

Q_DECLARE_METATYPE(nuvra::CalendarInfo)
using namespace Qt::StringLiterals;

namespace {

// A store that answers from fixed calendars and remembers each request.
class RecordingStore final : public CalendarStore {
public:
    Result<void> connect() override { return {}; }
    Result<QList<CalendarInfo>> calendars() override {
        std::lock_guard lock(mutex);
        ++calendarCalls;
        return knownCalendars;
    }
    Result<QList<CalendarStoreEvent>> events(Date start, Date end, const QStringList& calendarIds) override {
        std::lock_guard lock(mutex);
        ++eventCalls;
        requestedStart = start;
        requestedEnd = end;
        requestedCalendars = calendarIds;
        return QList<CalendarStoreEvent>{CalendarStoreEvent{u"Sync"_s, start, end, {}, {}, {}, u"work"_s}};
    }

    std::mutex mutex;
    QList<CalendarInfo> knownCalendars{{u"home"_s, u"Home"_s, u"On This Computer"_s, {}},
                                       {u"work"_s, u"Work"_s, u"Company"_s, u"#3366cc"_s}};
    int calendarCalls = 0;
    int eventCalls = 0;
    Date requestedStart;
    Date requestedEnd;
    QStringList requestedCalendars;
};

// A store nothing answers for, as on a desktop without a calendar service.
class UnreachableStore final : public CalendarStore {
public:
    Result<void> connect() override { return refusal(); }
    Result<QList<CalendarInfo>> calendars() override { return refusal(); }
    Result<QList<CalendarStoreEvent>> events(Date, Date, const QStringList&) override { return refusal(); }

private:
    static CalendarError refusal() { return {CalendarError::Kind::storeUnavailable, u"no bus"_s}; }
};

CalendarInfo calendar(const QString& id, const QString& sourceName) {
    return {id, id, sourceName, {}};
}

struct ProbeOutput {
    int exitCode = -1;
    QStringList lines;
};

ProbeOutput runProbe(const QProcessEnvironment& environment) {
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(CALENDAR_PROBE));
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return {-1, {u"timed out"_s}};
    }
    return {probe.exitCode(), QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(u'\n')};
}

QDateTime minutesFromNow(double minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(qint64(minutes * 60));
}

// Whole seconds: iCalendar carries no fractions, so expected moments are cut the same way.
QDateTime wholeSeconds(const QDateTime& moment) {
    return QDateTime::fromSecsSinceEpoch(moment.toSecsSinceEpoch(), Qt::UTC);
}

// The error of a failed result, for QVERIFY2's message, which is built whether the check fails or not.
template <typename T> QByteArray why(const Result<T>& result) {
    return result ? QByteArray() : result.error().description().toUtf8();
}

QString vevent(const QStringList& lines) {
    return u"BEGIN:VEVENT\r\n"_s + lines.join(u"\r\n"_s) + u"\r\nEND:VEVENT\r\n"_s;
}

QString span(const QDateTime& start, const QDateTime& end) {
    return u"DTSTART:"_s + TestCalendar::utc(start) + u"\r\nDTEND:"_s + TestCalendar::utc(end);
}

} // namespace

class CalendarServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Floating and all-day times are local times; a zone with an offset makes a wrong
        // conversion show.
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        QVERIFY2(qEnvironmentVariableIsSet("NUVRA_SESSION_ROOT"), "run the tests through tests/session/run");
    }

    void init() { m_marker = u"nuvra-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces); }

    void accessIsGrantedWhenTheStoreAnswers() {
        CalendarService service;
        QSignalSpy changed(&service, &CalendarService::authorizedChanged);
        QVERIFY(!service.authorized());
        const auto access = awaitTask(service.requestAccess());
        QVERIFY2(access.hasValue(), why(access).constData());
        QVERIFY(access.value());
        QVERIFY(service.authorized());
        QCOMPARE(changed.count(), 1);
    }

    void unreachableStoreIsReportedAndGivesNoEvents() {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/nuvra-no-bus"_s);
        const auto output = runProbe(environment);
        QCOMPARE(output.exitCode, 0);
        QCOMPARE(output.lines.size(), 3);
        QVERIFY2(
            output.lines[0].startsWith(u"access:error:The desktop calendar is not available, so Nuvra cannot "
                                       u"read your meetings."_s),
            qPrintable(output.lines.join(u'\n')));
        QCOMPARE(output.lines[1], u"authorized:0"_s);
        QCOMPARE(output.lines[2], u"events:0"_s);
    }

    void beforeAccessTheStoreIsNotAsked() {
        auto store = std::make_shared<RecordingStore>();
        CalendarService service(store);
        for (const auto& calendars : {QSet<QString>{}, QSet<QString>{u"work"_s}}) {
            const auto events = awaitTask(service.upcomingEvents(1440, calendars));
            QVERIFY(events.hasValue());
            QVERIFY(events.value().isEmpty());
        }
        QCOMPARE(store->eventCalls, 0);
        QCOMPARE(store->calendarCalls, 0);
    }

    void windowReachesFiveMinutesBackAndTheGivenMinutesAhead_data() {
        QTest::addColumn<int>("withinMinutes");
        QTest::newRow("menu-bar hour") << 60;
        QTest::newRow("a day") << 1440;
    }
    void windowReachesFiveMinutesBackAndTheGivenMinutesAhead() {
        QFETCH(int, withinMinutes);
        auto store = std::make_shared<RecordingStore>();
        CalendarService service(store);
        QVERIFY(awaitTask(service.requestAccess()).hasValue());
        const Date before = Date::now();
        const auto events = awaitTask(service.upcomingEvents(withinMinutes, {}));
        const Date after = Date::now();
        QVERIFY(events.hasValue());
        QCOMPARE(events.value().size(), 1);
        QCOMPARE(events.value().first().title, u"Sync"_s);
        // Both ends come from one reading of the clock; the margin only absorbs the rounding of
        // seconds since 2001 held as doubles.
        const double span = store->requestedEnd.secondsSince(store->requestedStart);
        QVERIFY2(qAbs(span - (withinMinutes + 5) * 60.0) < 1e-3, qPrintable(QString::number(span, 'f', 9)));
        QVERIFY(store->requestedStart >= before.addingSeconds(-300));
        QVERIFY(store->requestedStart <= after.addingSeconds(-300));
    }

    void chosenCalendarsNarrowTheSearch_data() {
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("searched");
        QTest::newRow("no choice searches all") << QStringList{} << QStringList{};
        QTest::newRow("unknown ids search all") << QStringList{u"gone"_s, u"also gone"_s} << QStringList{};
        QTest::newRow("one of two") << QStringList{u"work"_s} << QStringList{u"work"_s};
        QTest::newRow("unknown ids change nothing")
            << QStringList{u"gone"_s, u"work"_s} << QStringList{u"work"_s};
        QTest::newRow("store order") << QStringList{u"work"_s, u"home"_s}
                                     << QStringList{u"home"_s, u"work"_s};
    }
    void chosenCalendarsNarrowTheSearch() {
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, searched);
        auto store = std::make_shared<RecordingStore>();
        CalendarService service(store);
        QVERIFY(awaitTask(service.requestAccess()).hasValue());
        QVERIFY(
            awaitTask(service.upcomingEvents(60, QSet<QString>(enabled.begin(), enabled.end()))).hasValue());
        QCOMPARE(store->requestedCalendars, searched);
    }

    void eventsCarryTheirDetails() {
        QString error;
        auto calendar = TestCalendar::openSystemCalendar(&error);
        QVERIFY2(calendar, qPrintable(error));

        const QDateTime reviewStart = wholeSeconds(minutesFromNow(20));
        const QDateTime reviewEnd = reviewStart.addSecs(1800);
        QVERIFY2(!calendar
                      ->addEvent(vevent({u"SUMMARY:"_s + m_marker + u" Design review"_s,
                                         span(reviewStart, reviewEnd),
                                         u"ATTENDEE;CN=Ada Lovelace:mailto:ada@example.com"_s,
                                         u"ATTENDEE:mailto:nameless@example.com"_s,
                                         u"ATTENDEE;CN=\"Hopper, Grace\":mailto:grace@example.com"_s,
                                         u"DESCRIPTION:Agenda:\\nfirst\\, then second"_s,
                                         u"LOCATION:Room 4.12\\, Berlin"_s}),
                                 &error)
                      .isEmpty(),
                 qPrintable(error));

        // No title, no participants, nothing else: found again by its location.
        const QDateTime bareStart = wholeSeconds(minutesFromNow(40));
        QVERIFY2(!calendar
                      ->addEvent(vevent({span(bareStart, bareStart.addSecs(600)), u"LOCATION:"_s + m_marker}),
                                 &error)
                      .isEmpty(),
                 qPrintable(error));

        // A time in another zone than the user's, a floating local time and a whole day.
        const QTimeZone newYork("America/New_York");
        const QDateTime zonedStart = wholeSeconds(minutesFromNow(60)).toTimeZone(newYork);
        const QString zonedText = zonedStart.toString(u"yyyyMMdd'T'HHmmss"_s);
        const QString newYorkId = calendar->addTimezone(u"America/New_York"_s, &error);
        QVERIFY2(!newYorkId.isEmpty(), qPrintable(error));
        QVERIFY2(!calendar
                      ->addEvent(vevent({u"SUMMARY:"_s + m_marker + u" Zoned"_s,
                                         u"DTSTART;TZID="_s + newYorkId + u":"_s + zonedText,
                                         u"DTEND;TZID="_s + newYorkId + u":"_s +
                                             zonedStart.addSecs(45 * 60).toString(u"yyyyMMdd'T'HHmmss"_s)}),
                                 &error)
                      .isEmpty(),
                 qPrintable(error));
        const QDateTime floatingStart = wholeSeconds(minutesFromNow(80)).toLocalTime();
        QVERIFY2(!calendar
                      ->addEvent(
                          vevent({u"SUMMARY:"_s + m_marker + u" Floating"_s,
                                  u"DTSTART:"_s + floatingStart.toString(u"yyyyMMdd'T'HHmmss"_s),
                                  u"DTEND:"_s + floatingStart.addSecs(600).toString(u"yyyyMMdd'T'HHmmss"_s)}),
                          &error)
                      .isEmpty(),
                 qPrintable(error));
        const QDate today = QDate::currentDate();
        QVERIFY2(!calendar
                      ->addEvent(vevent({u"SUMMARY:"_s + m_marker + u" All day"_s,
                                         u"DTSTART;VALUE=DATE:"_s + today.toString(u"yyyyMMdd"_s),
                                         u"DTEND;VALUE=DATE:"_s + today.addDays(1).toString(u"yyyyMMdd"_s)}),
                                 &error)
                      .isEmpty(),
                 qPrintable(error));

        const QList<CalendarEvent> events = ours(readUpcoming(1440));
        // In time order, the whole day first.
        QStringList titles;
        for (const auto& event : events)
            titles.append(event.title.startsWith(m_marker) ? event.title.mid(m_marker.size() + 1)
                                                           : event.title);
        const QStringList expected{u"All day"_s, u"Design review"_s, u"Untitled"_s, u"Zoned"_s,
                                   u"Floating"_s};
        QVERIFY2(titles == expected, qPrintable(titles.join(u" | "_s)));
        QCOMPARE(events[0].startDate.toDateTime(), today.startOfDay());
        QCOMPARE(events[0].endDate.toDateTime(), today.addDays(1).startOfDay());

        const CalendarEvent& review = events[1];
        QCOMPARE(review.title, m_marker + u" Design review"_s);
        QCOMPARE(review.startDate.toDateTime(), reviewStart);
        QCOMPARE(review.endDate.toDateTime(), reviewEnd);
        QCOMPARE(review.attendees, (QStringList{u"Ada Lovelace"_s, u"Hopper, Grace"_s}));
        QCOMPARE(review.notes, std::optional<QString>(u"Agenda:\nfirst, then second"_s));
        QCOMPARE(review.location, std::optional<QString>(u"Room 4.12, Berlin"_s));
        QCOMPARE(review.promptContext(),
                 u"Meeting: "_s + m_marker +
                     u" Design review\nAttendees: Ada Lovelace, Hopper, Grace\nNotes: "
                     u"Agenda:\nfirst, then second"_s);

        const CalendarEvent& bare = events[2];
        QCOMPARE(bare.title, u"Untitled"_s);
        QCOMPARE(bare.startDate.toDateTime(), bareStart);
        QVERIFY(bare.attendees.isEmpty());
        QCOMPARE(bare.notes, std::nullopt);
        QCOMPARE(bare.promptContext(), u"Meeting: Untitled"_s);

        QCOMPARE(events[3].title, m_marker + u" Zoned"_s);
        QCOMPARE(events[3].startDate.toDateTime(), zonedStart);
        QCOMPARE(events[3].endDate.toDateTime(), zonedStart.addSecs(45 * 60));
        QCOMPARE(events[4].title, m_marker + u" Floating"_s);
        QCOMPARE(events[4].startDate.toDateTime(), floatingStart);
    }

    void recurringEventsAreExpandedIntoOccurrences() {
        QString error;
        auto calendar = TestCalendar::openSystemCalendar(&error);
        QVERIFY2(calendar, qPrintable(error));
        const QDateTime first = wholeSeconds(minutesFromNow(30)).addDays(-2);
        QVERIFY2(!calendar
                      ->addEvent(vevent({u"SUMMARY:"_s + m_marker + u" Standup"_s,
                                         span(first, first.addSecs(900)), u"RRULE:FREQ=DAILY;COUNT=6"_s,
                                         u"EXDATE:"_s + TestCalendar::utc(first.addDays(3)),
                                         u"ATTENDEE;CN=Ada:mailto:ada@example.com"_s}),
                                 &error)
                      .isEmpty(),
                 qPrintable(error));

        // Three days ahead: today's, tomorrow's left out by its exception, and the day after's.
        const QList<CalendarEvent> events = ours(readUpcoming(3 * 1440));
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].startDate.toDateTime(), first.addDays(2));
        QCOMPARE(events[0].endDate.toDateTime(), first.addDays(2).addSecs(900));
        QCOMPARE(events[1].startDate.toDateTime(), first.addDays(4));
        for (const auto& event : events) {
            QCOMPARE(event.title, m_marker + u" Standup"_s);
            QCOMPARE(event.attendees, QStringList{u"Ada"_s});
        }
        QVERIFY(events[0].id != events[1].id);
    }

    void windowBoundsAgainstTheStore() {
        QString error;
        auto calendar = TestCalendar::openSystemCalendar(&error);
        QVERIFY2(calendar, qPrintable(error));
        const struct {
            const char* name;
            double startMinutes;
            double endMinutes;
        } cases[] = {
            {"started four minutes ago", -4, 26},
            {"ended six minutes ago", -36, -6},
            {"starts in fifty minutes", 50, 80},
            {"starts in seventy minutes", 70, 100},
        };
        for (const auto& event : cases) {
            QVERIFY2(
                !calendar
                     ->addEvent(
                         vevent({u"SUMMARY:"_s + m_marker + u" "_s + QString::fromLatin1(event.name),
                                 span(minutesFromNow(event.startMinutes), minutesFromNow(event.endMinutes))}),
                         &error)
                     .isEmpty(),
                qPrintable(error));
        }
        QStringList titles;
        for (const auto& event : ours(readUpcoming(60)))
            titles.append(event.title.mid(m_marker.size() + 1));
        QCOMPARE(titles, (QStringList{u"started four minutes ago"_s, u"starts in fifty minutes"_s}));
    }

    void enabledCalendarsChooseWhereToLook_data() {
        QTest::addColumn<QStringList>("enabled"); // "system", "second" or another id
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none chosen") << QStringList{} << QStringList{u"in system"_s, u"in second"_s};
        QTest::newRow("only unknown ids")
            << QStringList{u"no-such-calendar"_s} << QStringList{u"in system"_s, u"in second"_s};
        QTest::newRow("the second") << QStringList{u"second"_s} << QStringList{u"in second"_s};
        QTest::newRow("the second and an unknown id")
            << QStringList{u"second"_s, u"no-such-calendar"_s} << QStringList{u"in second"_s};
        QTest::newRow("the system calendar") << QStringList{u"system"_s} << QStringList{u"in system"_s};
    }
    void enabledCalendarsChooseWhereToLook() {
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, expected);
        QString error;
        auto system = TestCalendar::openSystemCalendar(&error);
        QVERIFY2(system, qPrintable(error));
        auto second = TestCalendar::createLocalCalendar(m_marker, &error);
        QVERIFY2(second, qPrintable(error));
        const QDateTime start = minutesFromNow(30);
        QVERIFY2(!system
                      ->addEvent(vevent({u"SUMMARY:"_s + m_marker + u" in system"_s,
                                         span(start, start.addSecs(600))}),
                                 &error)
                      .isEmpty(),
                 qPrintable(error));
        QVERIFY2(!second
                      ->addEvent(vevent({u"SUMMARY:"_s + m_marker + u" in second"_s,
                                         span(start.addSecs(60), start.addSecs(660))}),
                                 &error)
                      .isEmpty(),
                 qPrintable(error));

        // The new calendar is listed, as the settings will show it, once the registry has heard of it.
        EdsCalendarStore store;
        std::optional<CalendarInfo> listed;
        QTRY_VERIFY_WITH_TIMEOUT((listed = listedCalendar(store, second->id())).has_value(), 20000);
        QCOMPARE(listed->title, m_marker);
        QVERIFY(!listed->sourceName.isEmpty());

        QSet<QString> ids;
        for (const auto& name : enabled)
            ids.insert(name == u"system"_s ? system->id() : name == u"second"_s ? second->id() : name);
        QStringList titles;
        for (const auto& event : ours(readUpcoming(60, ids)))
            titles.append(event.title.mid(m_marker.size() + 1));
        QCOMPARE(titles, expected);
    }

    void calendarThatCannotBeOpenedIsSkipped() {
        QString error;
        auto system = TestCalendar::openSystemCalendar(&error);
        QVERIFY2(system, qPrintable(error));
        auto broken = TestCalendar::createUnreadableCalendar(m_marker, &error);
        QVERIFY2(broken, qPrintable(error));
        const QDateTime start = minutesFromNow(30);
        QVERIFY2(
            !system
                 ->addEvent(vevent({u"SUMMARY:"_s + m_marker + u" kept"_s, span(start, start.addSecs(600))}),
                            &error)
                 .isEmpty(),
            qPrintable(error));
        EdsCalendarStore store;
        QTRY_VERIFY_WITH_TIMEOUT(listedCalendar(store, broken->id()).has_value(), 20000);

        // Among others it is left out and the rest still arrive.
        const auto all = ours(readUpcoming(60, {system->id(), broken->id()}));
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().title, m_marker + u" kept"_s);

        // Alone, it is an error the user can read, not an empty calendar.
        CalendarService service;
        QVERIFY(awaitTask(service.requestAccess()).hasValue());
        const auto only = awaitTask(service.upcomingEvents(60, {broken->id()}));
        QVERIFY(!only.hasValue());
        QVERIFY2(
            only.error().description().startsWith(u"The desktop calendar could not complete the request: "_s),
            qPrintable(only.error().description()));
        QVERIFY(only.error().description().endsWith(u'.'));
        QVERIFY(!only.error().description().endsWith(u".."_s));
    }

    void theCalendarListCarriesTitlesSourcesAndColours() {
        QString error;
        auto blue = TestCalendar::createLocalCalendar(m_marker + u" Team"_s, &error, u"#3366cc"_s);
        QVERIFY2(blue, qPrintable(error));
        auto plain = TestCalendar::createLocalCalendar(m_marker + u" Plain"_s, &error);
        QVERIFY2(plain, qPrintable(error));
        CalendarService service;

        QList<CalendarInfo> listed;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                listed = awaitTask(service.calendars());
                return std::count_if(listed.cbegin(), listed.cend(), [&](const CalendarInfo& info) {
                           return info.id == blue->id() || info.id == plain->id();
                       }) == 2;
            }(),
            20000);
        const auto find = [&](const QString& id) {
            return *std::find_if(listed.cbegin(), listed.cend(),
                                 [&](const CalendarInfo& info) { return info.id == id; });
        };
        QCOMPARE(find(blue->id()).title, m_marker + u" Team"_s);
        QCOMPARE(find(blue->id()).color, u"#3366cc"_s);
        QCOMPARE(find(plain->id()).title, m_marker + u" Plain"_s);
        QVERIFY(!find(blue->id()).sourceName.isEmpty());
        QCOMPARE(find(plain->id()).sourceName, find(blue->id()).sourceName);
        QVERIFY(std::is_sorted(listed.cbegin(), listed.cend(),
                               [](const auto& a, const auto& b) { return a.sourceName < b.sourceName; }));
    }

    void anUnreachableStoreListsNoCalendarsAndLogsWhy() {
        CalendarService service(std::make_shared<UnreachableStore>());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"^\\[Integrations\\] Listing the calendars failed: "_s));
        QVERIFY(awaitTask(service.calendars()).isEmpty());
    }

    void theListIsSortedBySourceNameAloneAndStably_data() {
        QTest::addColumn<QList<CalendarInfo>>("store");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Home before Work, each in the store's order")
            << QList<CalendarInfo>{calendar(u"w1"_s, u"Work"_s), calendar(u"h1"_s, u"Home"_s),
                                   calendar(u"w2"_s, u"Work"_s), calendar(u"h2"_s, u"Home"_s)}
            << QStringList{u"h1"_s, u"h2"_s, u"w1"_s, u"w2"_s};
        QTest::newRow("lower case after upper case")
            << QList<CalendarInfo>{calendar(u"lower"_s, u"home"_s), calendar(u"w"_s, u"Work"_s),
                                   calendar(u"h"_s, u"Home"_s)}
            << QStringList{u"h"_s, u"w"_s, u"lower"_s};
        QTest::newRow("titles take no part")
            << QList<CalendarInfo>{{u"b"_s, u"Zeta"_s, u"Work"_s, {}}, {u"a"_s, u"Alpha"_s, u"Work"_s, {}}}
            << QStringList{u"b"_s, u"a"_s};
        QTest::newRow("no source first")
            << QList<CalendarInfo>{calendar(u"w"_s, u"Work"_s), calendar(u"x"_s, {})}
            << QStringList{u"x"_s, u"w"_s};
        QTest::newRow("empty") << QList<CalendarInfo>{} << QStringList{};
    }
    void theListIsSortedBySourceNameAloneAndStably() {
        QFETCH(QList<CalendarInfo>, store);
        QFETCH(QStringList, expected);
        QStringList ids;
        for (const auto& info : CalendarService::sortedBySourceName(store))
            ids.append(info.id);
        QCOMPARE(ids, expected);
    }

private:
    QList<CalendarEvent> readUpcoming(int withinMinutes, QSet<QString> calendarIds = {}) {
        CalendarService service;
        const auto access = awaitTask(service.requestAccess());
        if (!access || !access.value()) {
            QTest::qFail("calendar access was not granted", __FILE__, __LINE__);
            return {};
        }
        auto events = awaitTask(service.upcomingEvents(withinMinutes, std::move(calendarIds)));
        if (!events) {
            QTest::qFail(qPrintable(events.error().description()), __FILE__, __LINE__);
            return {};
        }
        return events.value();
    }

    static std::optional<CalendarInfo> listedCalendar(CalendarStore& store, const QString& id) {
        const auto calendars = store.calendars();
        if (!calendars)
            return std::nullopt;
        for (const auto& calendar : calendars.value()) {
            if (calendar.id == id)
                return calendar;
        }
        return std::nullopt;
    }

    // The events this test wrote, told apart from any other by the marker in title or location.
    QList<CalendarEvent> ours(const QList<CalendarEvent>& events) const {
        QList<CalendarEvent> result;
        for (const auto& event : events) {
            if (event.title.startsWith(m_marker) || event.location == m_marker)
                result.append(event);
        }
        return result;
    }

    QString m_marker;
};

NUVRA_TEST(CalendarServiceTest)
#include "CalendarServiceTest.moc"
