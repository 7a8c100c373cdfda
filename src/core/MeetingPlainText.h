#pragma once

#include "core/MeetingSession.h"

#include <QString>

namespace nuvra {

// Every plain text made of a meeting; the Markdown ones (core/MeetingMarkdown.h) say why the export
// and the transcript save differ.
namespace MeetingPlainText {

// The export's "Save as Plain Text": the title in capitals, date, duration, summary, action items and
// live chat.
QString exportDocument(const MeetingSession& session);

// The review's "Save as Text" of the transcript: one "[mm:ss] name: text" line per utterance.
QString transcript(const MeetingSession& session);

} // namespace MeetingPlainText

} // namespace nuvra
