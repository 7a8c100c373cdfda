#pragma once

#include "core/MeetingSession.h"

#include <QString>

namespace nuvra {

// The one request for a finished meeting's summary and action items, shared by the stop of a
// recording and the transcription of a dropped audio file: the fixed prompt, and the reading of the
// provider's plain-text reply into the session.
class MeetingSummary {
public:
    // The system prompt: ten lines joined by line feeds, none after the last.
    static QString prompt();

    // Reads the reply into `session`: the text before the first "## Action Items" (exact case), less
    // every "## Summary" and trimmed, becomes the summary (empty, not absent, for a blank reply); the
    // non-blank lines between the first and a second "## Action Items" are appended to the action
    // items, trimmed, each as the model wrote it (markers included).
    static void apply(const QString& reply, MeetingSession& session);
};

} // namespace nuvra
