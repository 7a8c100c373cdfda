#pragma once

#include "core/MeetingSession.h"

#include <QString>

namespace nuvra {

// The small texts every view of a finished meeting writes the same way: the review, its transcript
// save, the exports and the vault file.
namespace MeetingText {

// Seconds cut toward zero to whole seconds, as "%02d:%02d" minutes and seconds; the minutes are not
// capped at 59 (3725.9 gives "62:05"). Not-a-number gives "00:00"; values beyond an int's range are
// held at its edge.
QString timeLabel(double seconds);

// The name the user gave a raw speaker label, else the label itself.
QString speakerDisplayName(const MeetingSession& session, const QString& speaker);

// An action item as shown: without a leading "- [ ] ", or else without a leading "- "; at most one
// prefix goes and nothing is trimmed. The stored items keep their prefixes.
QString actionItemDisplay(const QString& item);

// The text with every kind of line break ("\r\n" as one) made a space: an utterance is one line of
// the meeting file, and a correction the user pasted must not break it.
QString oneLine(const QString& text);

} // namespace MeetingText

} // namespace nuvra
