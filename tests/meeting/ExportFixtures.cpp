/*
 * Builds finished meetings with fixed content, so that export tests can compare whole documents as
 * text. The richer meeting starts from the bare timed one, which takes its start from one fixed
 * local time and its end from the length asked for. Only ids and chat timestamps differ from run
 * to run, so expected texts must not depend on them.
 */
#include "ExportFixtures.h"

namespace nuvra::test {

QDateTime exportStart() {
    return QDateTime(QDate(2026, 3, 9), QTime(14, 5, 9));
}

MeetingSession meetingLasting(double seconds) {
    MeetingSession session;
    session.startTime = Date::fromDateTime(exportStart());
    // The end is derived from the start, so the start must be set first.
    session.endTime = session.startTime->addingSeconds(seconds);
    return session;
}

Suggestion suggestion(SuggestionCategory category, const QString& text, bool archived) {
    Suggestion made = Suggestion::create(category, text, 0.8);
    made.isArchived = archived;
    return made;
}

MeetingSession::ChatMessage chat(const QString& question, const QString& answer) {
    return {QUuid::createUuid(), question, answer, Date::now()};
}

MeetingSession fullMeeting() {
    // 42 * 60 + 17 is 2537 seconds, which the exports print as 42:17.
    MeetingSession session = meetingLasting(42 * 60 + 17);
    session.title = QStringLiteral("Q3/Q4 Planning");
    // Speakers alternate between 1 and 2, and lines start five seconds apart, from 0 to 55.
    for (int i = 0; i < 12; ++i)
        session.utterances << Utterance{QUuid::createUuid(), QStringLiteral("Speaker %1").arg(i % 2 + 1),
                                        QStringLiteral("Transcript line %1 never exported").arg(i + 1),
                                        5.0 * i};
    session.summary = QStringLiteral("Budget approved for Q3\n- Hiring paused until October");
    session.actionItems = {QStringLiteral("- [ ] Send the deck to Dana"),
                           QStringLiteral("- Book the offsite")};
    session.suggestions = {
        suggestion(SuggestionCategory::fact, QStringLiteral("Q3 budget is 1.2M")),
        suggestion(SuggestionCategory::question, QStringLiteral("Who owns the hiring plan?")),
        suggestion(SuggestionCategory::connection, QStringLiteral("Links to the 2025 offsite notes")),
    };
    session.chatMessages = {
        chat(QStringLiteral("What did we decide on hiring?"),
             QStringLiteral("Hiring is paused until October.")),
        chat(QStringLiteral("Who sends the deck?"), QStringLiteral("Dana receives it from you."))};
    return session;
}

} // namespace nuvra::test
