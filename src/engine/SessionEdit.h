#pragma once

#include "core/MeetingSession.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <variant>

namespace nuvra {

// One change a user makes to the meeting on screen, applied by SessionManager::editSession as one
// mutation of the session it names.
namespace SessionEdits {

// Adds a tag, trimmed; an empty or existing tag changes nothing.
struct AddTag {
    QString tag;
};
struct RemoveTag {
    QString tag;
};
// The corrected text of one utterance of the transcript.
struct SetUtteranceText {
    QUuid utteranceId;
    QString text;
};
// The name shown for a raw speaker label; an empty name shows the label again.
struct RenameSpeaker {
    QString speaker;
    QString name;
};
// Archives a suggestion, or with `archived` false brings it back.
struct ArchiveSuggestion {
    QUuid suggestionId;
    bool archived = true;
};
// Archives (or brings back) several suggestions at once, such as a whole category section: one
// change of the session however many there are.
struct ArchiveSuggestions {
    QList<QUuid> suggestionIds;
    bool archived = true;
};
// A question to the live chat with its answer.
struct AppendChatMessage {
    MeetingSession::ChatMessage message;
};

} // namespace SessionEdits

using SessionEdit =
    std::variant<SessionEdits::AddTag, SessionEdits::RemoveTag, SessionEdits::SetUtteranceText,
                 SessionEdits::RenameSpeaker, SessionEdits::ArchiveSuggestion,
                 SessionEdits::ArchiveSuggestions, SessionEdits::AppendChatMessage>;

} // namespace nuvra
