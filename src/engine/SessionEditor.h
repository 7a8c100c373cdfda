#pragma once

#include "engine/SessionEdit.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace nuvra {

class SessionManager;
struct Suggestion;
struct Utterance;

// Every change of a session's lists, whether the user's (an edit through the manager) or the
// recording's (the recognizer's words, the suggestion loop's rounds), each announced by the manager's
// signal of what changed. It keeps the one rule between them: an utterance the user corrected is
// closed to the recognizer. The manager owns it and keeps the session; the editor changes it only
// here. Main thread.
class SessionEditor {
public:
    explicit SessionEditor(SessionManager& manager);

    // SessionManager::editSession.
    bool apply(const QUuid& sessionId, const SessionEdit& edit);
    // The recognizer's latest words of an utterance, new or grown; none for an utterance the user
    // has corrected.
    void upsertUtterance(const Utterance& utterance);
    void appendSuggestions(const QList<Suggestion>& suggestions);
    void setSuggestionArchived(const QUuid& id, bool archived);
    // Another session took the place of the edited one: its corrections go with it.
    void forgetCorrections() { m_userEditedUtterances.clear(); }

private:
    // After a user's correction of an utterance: the recognizer no longer writes into it.
    void closeUtteranceToRecognizer(const QUuid& utteranceId);

    SessionManager& m_manager;
    // The utterances of this session that the user corrected, closed to the recognizer's results.
    QSet<QUuid> m_userEditedUtterances;
};

} // namespace nuvra
