#pragma once

#include "core/Date.h"
#include "core/MeetingSession.h"

#include <QString>

namespace nuvra {

// Every Markdown text made of a meeting. The three stay apart on purpose, each written for its own
// reader:
// - the vault's meeting file is a stored format that the meeting library and the vault context read
//   back: front matter, then every utterance on one line with an hours:minutes stamp, its text made
//   one line;
// - the export is a document for people: title, date, figures, summary, action items as stored, the
//   suggestions by category and the live chat, but no transcript;
// - the transcript save is the transcript alone, minutes:seconds stamps in bold, each utterance a
//   paragraph of its own as it was said.
namespace MeetingMarkdown {

// The whole meeting file; the duration is taken at `now` (the stop sets the end time before).
QString meetingFile(const MeetingSession& session, Date now = Date::now());
// The meeting file's "tags: [...]" front matter line: the fixed tags, then the session's own, each
// quoted.
QString meetingFileTagsLine(const MeetingSession& session);

// The export's "Save as Markdown" and the Notion page's body.
QString exportDocument(const MeetingSession& session);

// The review's "Save as Markdown" of the transcript.
QString transcript(const MeetingSession& session);

} // namespace MeetingMarkdown

} // namespace nuvra
