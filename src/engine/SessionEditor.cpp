/*
 * Changes the manager's current session in place and tells listeners which row or list changed.
 * The recognizer's words and new suggestions come in through their own methods, the user's edits
 * through apply(), which picks its branch by the edit's type. The two sides meet in
 * m_userEditedUtterances: an id put there by a text correction makes upsertUtterance() ignore
 * later results for it until forgetCorrections() empties the set. A change emits its specific
 * signal first and sessionChanged after it; a call that alters nothing emits neither.
 */
#include "engine/SessionEditor.h"

#include "core/MeetingText.h"
#include "engine/EngineLog.h"
#include "engine/SessionManager.h"
#include "engine/SpeechRecognizer.h"

namespace nuvra {

// Logs under the manager's name, since edits reach the editor through the manager. A const at
// namespace scope is private to its source file, so the constant of the same name in
// SessionManager.cpp does not clash with it.
const ComponentLog console = engineLog("SessionManager");

SessionEditor::SessionEditor(SessionManager& manager)
    : m_manager(manager) {}

void SessionEditor::upsertUtterance(const Utterance& utterance) {
    MeetingSession& session = m_manager.m_session;
    // The user has corrected this utterance; what the recognizer still had queued for it would
    // overwrite the correction.
    if (m_userEditedUtterances.contains(utterance.id))
        return;
    // The recognizer refines the newest utterance nearly always, so the search starts at the end:
    // a long meeting has thousands.
    const auto& utterances = session.utterances;
    const auto last = std::find_if(utterances.crbegin(), utterances.crend(),
                                   [&](const Utterance& u) { return u.id == utterance.id; });
    // A reverse iterator's base() points one past its element, hence the step back. With five
    // utterances and a match at index 3, base() is at 4 and prev() gives 3.
    const auto found = last == utterances.crend() ? utterances.cend() : std::prev(last.base());
    // Taken before the list changes, because appending may invalidate the iterators. With no match
    // it equals the old size, which is exactly the row the appended utterance gets.
    const int index = int(found - utterances.cbegin());
    if (found == utterances.cend()) {
        session.utterances.append(utterance);
        Q_EMIT m_manager.utteranceInserted(index);
    } else {
        // A result that repeats what is already stored stays silent, so listeners do not redraw
        // for nothing.
        if (*found == utterance)
            return;
        session.utterances[index] = utterance;
        Q_EMIT m_manager.utteranceUpdated(index);
    }
    Q_EMIT m_manager.sessionChanged();
}

// Blocks later results twice over: the id in the set stops those that still arrive, and committing
// the segment stops the recognizer from extending it. Without a running recording the recognizer
// is null and the id alone is kept.
void SessionEditor::closeUtteranceToRecognizer(const QUuid& utteranceId) {
    m_userEditedUtterances.insert(utteranceId);
    const std::shared_ptr<SpeechRecognizer>& recognizer = m_manager.speechRecognizer();
    // Still being extended: the words heard next go to a new utterance instead of growing (and
    // replacing) the corrected one.
    if (recognizer && recognizer->currentSegmentID() == utteranceId)
        recognizer->commitSegment();
}

void SessionEditor::appendSuggestions(const QList<Suggestion>& suggestions) {
    MeetingSession& session = m_manager.m_session;
    if (suggestions.isEmpty())
        return;
    // The old size is the first new row, so it is read before the append: with 4 suggestions held
    // and 3 added, the signal carries (4, 3).
    const int first = int(session.suggestions.size());
    session.suggestions.append(suggestions);
    Q_EMIT m_manager.suggestionsAppended(first, int(suggestions.size()));
    Q_EMIT m_manager.sessionChanged();
}

// Searches by id and stops at the first match. An unknown id, or a suggestion already in the
// wanted state, changes and announces nothing.
void SessionEditor::setSuggestionArchived(const QUuid& id, bool archived) {
    MeetingSession& session = m_manager.m_session;
    for (int index = 0; index < session.suggestions.size(); ++index) {
        Suggestion& suggestion = session.suggestions[index];
        if (suggestion.id != id)
            continue;
        if (suggestion.isArchived == archived)
            return;
        suggestion.isArchived = archived;
        Q_EMIT m_manager.suggestionArchiveChanged(index);
        Q_EMIT m_manager.sessionChanged();
        return;
    }
}

// The result says whether the edit was meant for the current session, not whether it changed
// anything: adding a tag that is already there still returns true.
bool SessionEditor::apply(const QUuid& sessionId, const SessionEdit& edit) {
    MeetingSession& session = m_manager.m_session;
    if (sessionId != session.id) {
        console.info() << "edit of a meeting that is no longer current; dropped";
        return false;
    }
    // The lambda is instantiated once for each edit type and keeps just the matching branch. A
    // return inside it leaves the lambda, not apply(), and so skips the sessionChanged at its end.
    std::visit(
        [this, &session](const auto& change) {
            using Change = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<Change, SessionEdits::AddTag>) {
                const auto before = session.tags.size();
                session.addTag(change.tag);
                // The list's size tells whether addTag() took the tag; an unchanged size also
                // spares a rewrite of the meeting file.
                if (session.tags.size() == before)
                    return;
                Q_EMIT m_manager.tagsChanged();
                m_manager.saveTagsToMeetingFile();
            } else if constexpr (std::is_same_v<Change, SessionEdits::RemoveTag>) {
                if (session.tags.removeAll(change.tag) == 0)
                    return;
                Q_EMIT m_manager.tagsChanged();
                m_manager.saveTagsToMeetingFile();
            } else if constexpr (std::is_same_v<Change, SessionEdits::SetUtteranceText>) {
                const auto& utterances = session.utterances;
                const auto found =
                    std::find_if(utterances.cbegin(), utterances.cend(),
                                 [&](const Utterance& u) { return u.id == change.utteranceId; });
                if (found == utterances.cend())
                    return;
                // Comes before the comparison below, so confirming an utterance with its text
                // unchanged closes it to the recognizer as well.
                closeUtteranceToRecognizer(change.utteranceId);
                // Each utterance is one line of the meeting file; a pasted break would split it.
                QString text = MeetingText::oneLine(change.text);
                if (found->text == text)
                    return;
                const int index = int(found - utterances.cbegin());
                session.utterances[index].text = std::move(text);
                Q_EMIT m_manager.utteranceUpdated(index);
            } else if constexpr (std::is_same_v<Change, SessionEdits::RenameSpeaker>) {
                const QString name = change.name.trimmed();
                // An empty name has nothing to do when no name is stored. Otherwise the stored
                // name is compared, and a speaker without one yields an empty string, which
                // differs from the new name, so a first naming goes through.
                if (name.isEmpty() ? !session.speakerNames.contains(change.speaker)
                                   : session.speakerNames.value(change.speaker) == name)
                    return;
                if (name.isEmpty())
                    session.speakerNames.remove(change.speaker);
                else
                    session.speakerNames.insert(change.speaker, name);
                Q_EMIT m_manager.speakerNamesChanged();
            } else if constexpr (std::is_same_v<Change, SessionEdits::ArchiveSuggestion>) {
                setSuggestionArchived(change.suggestionId, change.archived);
                return; // announced there
            } else if constexpr (std::is_same_v<Change, SessionEdits::ArchiveSuggestions>) {
                // A set makes each lookup cheap and absorbs ids listed twice. The walk goes over
                // the session's suggestions, so ids that match none are ignored and the changed
                // rows come out in ascending order.
                const QSet<QUuid> ids(change.suggestionIds.cbegin(), change.suggestionIds.cend());
                QList<int> changed;
                for (int index = 0; index < session.suggestions.size(); ++index) {
                    Suggestion& suggestion = session.suggestions[index];
                    if (suggestion.isArchived == change.archived || !ids.contains(suggestion.id))
                        continue;
                    suggestion.isArchived = change.archived;
                    changed.append(index);
                }
                if (changed.isEmpty())
                    return;
                // Every row is changed before any is announced, so a list that follows the first
                // announcement already sees the whole section gone.
                for (int index : changed)
                    Q_EMIT m_manager.suggestionArchiveChanged(index);
            } else if constexpr (std::is_same_v<Change, SessionEdits::AppendChatMessage>) {
                session.chatMessages.append(change.message);
                Q_EMIT m_manager.chatMessageAppended(int(session.chatMessages.size()) - 1);
            }
            // Reached just by branches that changed something, once per edit: archiving five
            // suggestions gives five row signals and one sessionChanged.
            Q_EMIT m_manager.sessionChanged();
        },
        edit);
    return true;
}

} // namespace nuvra
