// A provider's reply to the summary prompt, split into the summary and the action items that go
// into the meeting file. The split may only drop text (headings, blank lines, white space), never
// invent it, and every action item is one trimmed, non-empty line.
#include "FuzzInput.h"

#include "core/MeetingSession.h"
#include "engine/MeetingSummary.h"

using namespace nuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = fuzz::text(data, size);
    MeetingSession session;
    MeetingSummary::apply(reply, session);
    const QString summary = session.summary.value_or(QString());
    qsizetype total = summary.size();
    for (const QString& item : std::as_const(session.actionItems)) {
        fuzz::require(!item.isEmpty() && item == item.trimmed(), "an action item is a trimmed line");
        fuzz::require(!item.contains(u'\n'), "an action item is one line");
        total += item.size();
    }
    fuzz::require(summary == summary.trimmed(), "the summary is trimmed");
    fuzz::require(total <= reply.size(), "the split invents no text");
    return 0;
}
