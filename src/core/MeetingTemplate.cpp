/*
 * Ties each meeting template to a fixed text and back. Reading a text searches the templates
 * listed by allMeetingTemplates, so a new template needs an entry there as well as a case in
 * rawValue.
 */
#include "core/MeetingTemplate.h"
#include "core/RawValue.h"

#include <QHash>

namespace nuvra {

QList<MeetingTemplate> allMeetingTemplates() {
    return {MeetingTemplate::general,    MeetingTemplate::oneOnOne,  MeetingTemplate::standup,
            MeetingTemplate::brainstorm, MeetingTemplate::interview, MeetingTemplate::training};
}

QString rawValue(MeetingTemplate meetingTemplate) {
    switch (meetingTemplate) {
    case MeetingTemplate::general:
        return QStringLiteral("general");
    case MeetingTemplate::oneOnOne:
        return QStringLiteral("oneOnOne");
    case MeetingTemplate::standup:
        return QStringLiteral("standup");
    case MeetingTemplate::brainstorm:
        return QStringLiteral("brainstorm");
    case MeetingTemplate::interview:
        return QStringLiteral("interview");
    case MeetingTemplate::training:
        return QStringLiteral("training");
    }
    // Reached only by a value outside the enumeration, which is undefined behaviour here.
    Q_UNREACHABLE();
    return {};
}

std::optional<MeetingTemplate> meetingTemplateFromRawValue(QStringView rawValue) {
    return caseWithRawValue(allMeetingTemplates(), rawValue);
}

size_t qHash(MeetingTemplate meetingTemplate, size_t seed) noexcept {
    // Equal templates have equal texts and so equal hashes; the literals are built at compile time
    // and need no allocation in this noexcept function.
    return qHash(rawValue(meetingTemplate), seed);
}

} // namespace nuvra
