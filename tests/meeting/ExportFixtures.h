#pragma once

#include "core/MeetingSession.h"

#include <QDateTime>

// Finished meetings for the export tests: the menu's renderings and saves, and the PDF page.
namespace nuvra::test {

// 9 March 2026, 14:05:09 in the user's time.
QDateTime exportStart();
// A meeting with every section: 12 segments, a two-point summary, two action items, three
// suggestions (one of each category), two chat exchanges; it lasted 42:17.
MeetingSession fullMeeting();
// Started at exportStart() and lasted `seconds`, with nothing else.
MeetingSession meetingLasting(double seconds);
Suggestion suggestion(SuggestionCategory category, const QString& text, bool archived = false);
MeetingSession::ChatMessage chat(const QString& question, const QString& answer);

} // namespace nuvra::test
