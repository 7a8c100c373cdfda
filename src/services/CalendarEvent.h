#pragma once

#include "core/Date.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace nuvra {

struct CalendarStoreEvent;

// A meeting taken from the calendar, as the windows show it and the prompts carry it. A plain
// value: its id is made anew at each conversion, so two reads of one store event are two events.
struct CalendarEvent {
    QUuid id = QUuid::createUuid();
    QString title;
    Date startDate;
    Date endDate;
    // Display names of the participants in the store's order; nameless participants are left out.
    QStringList attendees;
    std::optional<QString> notes;
    std::optional<QString> location;

    static CalendarEvent fromStoreEvent(const CalendarStoreEvent& event);

    // The event as background for the AI prompts: "Meeting: <title>", then "Attendees: <a, b>"
    // when there are attendees, then "Notes: <notes>" when the notes are not empty, joined by
    // line feeds with none at the end. Dates and the location stay out of it on purpose: the
    // prompt is about what the meeting is, not when or where.
    QString promptContext() const;

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

} // namespace nuvra
