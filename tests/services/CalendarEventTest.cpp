// A calendar event as the rest of the system sees it: conversion from the store and its prompt text.
#include "TestRunner.h"

#include "services/CalendarEvent.h"
#include "services/CalendarStore.h"

#include <QTest>

using namespace nuvra;
using namespace Qt::StringLiterals;

namespace {
using Names = QList<std::optional<QString>>;
using OptionalText = std::optional<QString>;
} // namespace

Q_DECLARE_METATYPE(Names)
Q_DECLARE_METATYPE(OptionalText)

class CalendarEventTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void promptContextMatchesTheGoldenText_data() {
        QTest::addColumn<OptionalText>("title");
        QTest::addColumn<Names>("participants");
        QTest::addColumn<OptionalText>("notes");
        QTest::addColumn<OptionalText>("location");
        QTest::addColumn<QString>("expected");

        const OptionalText none;
        const Names nobody;
        QTest::newRow("title only") << OptionalText(u"Weekly sync"_s) << nobody << none << none
                                    << u"Meeting: Weekly sync"_s;
        QTest::newRow("two attendees, no notes")
            << OptionalText(u"Design review"_s) << Names{u"Ada Lovelace"_s, u"Grace Hopper"_s} << none << none
            << u"Meeting: Design review\nAttendees: Ada Lovelace, Grace Hopper"_s;
        QTest::newRow("attendees, notes and location")
            << OptionalText(u"Budget 2027"_s) << Names{u"Ada"_s, u"Linus"_s, u"Grace"_s}
            << OptionalText(u"Bring the Q3 numbers.\nSecond line stays."_s) << OptionalText(u"Room 4.12"_s)
            << u"Meeting: Budget 2027\nAttendees: Ada, Linus, Grace\nNotes: Bring the Q3 numbers.\nSecond "
               u"line "
               u"stays."_s;
        QTest::newRow("notes without attendees, location left out")
            << OptionalText(u"1:1"_s) << nobody << OptionalText(u"  talk about growth  "_s)
            << OptionalText(u"Café Central"_s) << u"Meeting: 1:1\nNotes:   talk about growth  "_s;
        QTest::newRow("empty notes give no line")
            << OptionalText(u"Standup"_s) << Names{u"Ada"_s} << OptionalText(QString()) << none
            << u"Meeting: Standup\nAttendees: Ada"_s;
        QTest::newRow("blank notes are still notes")
            << OptionalText(u"Standup"_s) << nobody << OptionalText(u"   "_s) << none
            << u"Meeting: Standup\nNotes:    "_s;
        QTest::newRow("nameless participants are left out")
            << OptionalText(u"Interview"_s) << Names{none, u"Ada"_s, OptionalText(QString()), u"Grace"_s}
            << none << none << u"Meeting: Interview\nAttendees: Ada, Grace"_s;
        QTest::newRow("only nameless participants give no attendees line")
            << OptionalText(u"Interview"_s) << Names{none, none} << none << none << u"Meeting: Interview"_s;
        QTest::newRow("no title") << none << nobody << none << none << u"Meeting: Untitled"_s;
        QTest::newRow("empty title") << OptionalText(QString()) << nobody << none << none
                                     << u"Meeting: Untitled"_s;
    }
    void promptContextMatchesTheGoldenText() {
        QFETCH(OptionalText, title);
        QFETCH(Names, participants);
        QFETCH(OptionalText, notes);
        QFETCH(OptionalText, location);
        QFETCH(QString, expected);

        CalendarStoreEvent stored;
        stored.title = title;
        stored.participantNames = participants;
        stored.notes = notes;
        stored.location = location;
        stored.startDate = Date::fromDateTime(QDateTime(QDate(2026, 3, 3), QTime(14, 5, 9)));
        stored.endDate = stored.startDate.addingSeconds(1800);
        const CalendarEvent event = CalendarEvent::fromStoreEvent(stored);
        QCOMPARE(event.promptContext(), expected);
        QCOMPARE(event.location, location);
        QCOMPARE(event.notes, notes);
    }

    void eachConversionIsANewEventWithTheSameFields() {
        CalendarStoreEvent stored;
        stored.title = u"Planning"_s;
        stored.startDate = Date::fromSecondsSinceReference(820000000);
        stored.endDate = Date::fromSecondsSinceReference(820003600);
        stored.participantNames = {u"Ada"_s, std::nullopt};
        const CalendarEvent first = CalendarEvent::fromStoreEvent(stored);
        const CalendarEvent second = CalendarEvent::fromStoreEvent(stored);
        QVERIFY(!first.id.isNull());
        QVERIFY(first.id != second.id);
        CalendarEvent sameId = second;
        sameId.id = first.id;
        QCOMPARE(sameId, first);
        QCOMPARE(first.startDate, stored.startDate);
        QCOMPARE(first.endDate, stored.endDate);
        QCOMPARE(first.attendees, QStringList{u"Ada"_s});
    }
};

NUVRA_TEST(CalendarEventTest)
#include "CalendarEventTest.moc"
