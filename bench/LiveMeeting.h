#pragma once

#include "core/MeetingSession.h"

#include <QString>

#include <functional>

namespace nuvra::bench {

// A meeting under way for three hours, with `utterances` utterances of made-up talk; `text` gives each
// one's text from its index.
MeetingSession liveMeeting(int utterances, const std::function<QString(int)>& text);

// The utterance at `index` of made-up talk: "You" every third one, "Speaker 2" the others, 2.1 s apart.
Utterance liveUtterance(int index, const QString& text);

} // namespace nuvra::bench
