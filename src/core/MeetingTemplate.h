#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace nuvra {

// The kind of meeting being recorded; it chooses the focus of the suggestion prompt and the pause
// after which speech recognition changes speaker. Identified, stored and written as its raw value,
// which equals the case name (note the camel case of "oneOnOne"). The settings store substitutes its
// own fallback for a raw value that names no case.
enum class MeetingTemplate { general, oneOnOne, standup, brainstorm, interview, training };

// Every template, in the order pickers show them.
QList<MeetingTemplate> allMeetingTemplates();

QString rawValue(MeetingTemplate meetingTemplate);
// Exact, case-sensitive match of a raw value; any other text gives nothing.
std::optional<MeetingTemplate> meetingTemplateFromRawValue(QStringView rawValue);

// Hashed by raw value, like every closed vocabulary.
size_t qHash(MeetingTemplate meetingTemplate, size_t seed = 0) noexcept;

} // namespace nuvra
