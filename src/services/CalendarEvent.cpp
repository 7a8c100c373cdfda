#include "services/CalendarEvent.h"

#include "services/CalendarStore.h"

namespace nuvra {

CalendarEvent CalendarEvent::fromStoreEvent(const CalendarStoreEvent& event) {
    CalendarEvent result;
    // A blank title would open the prompt with a bare "Meeting: ", which tells the model nothing.
    result.title = event.title.value_or(QString());
    if (result.title.isEmpty())
        result.title = QStringLiteral("Untitled");
    result.startDate = event.startDate;
    result.endDate = event.endDate;
    for (const auto& name : event.participantNames) {
        if (name && !name->isEmpty())
            result.attendees.append(*name);
    }
    result.notes = event.notes;
    result.location = event.location;
    return result;
}

QString CalendarEvent::promptContext() const {
    QStringList lines{QStringLiteral("Meeting: ") + title};
    if (!attendees.isEmpty())
        lines.append(QStringLiteral("Attendees: ") + attendees.join(QStringLiteral(", ")));
    // Notes of blanks only still count: they are what the user wrote.
    if (notes && !notes->isEmpty())
        lines.append(QStringLiteral("Notes: ") + *notes);
    return lines.join(u'\n');
}

} // namespace nuvra
