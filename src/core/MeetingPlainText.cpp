/*
 * Builds the plain text counterparts of the Markdown export and transcript save, again as a list
 * of lines joined at the end. The export writes a section only when it has content, each with a
 * capital heading and a rule, and closes it with a blank line; suggestions are not part of it.
 */
#include "core/MeetingPlainText.h"

#include "core/MeetingText.h"

#include <QStringList>

namespace nuvra::MeetingPlainText {

QString exportDocument(const MeetingSession& session) {
    // Both rules are 40 characters wide whatever the length of the heading above them.
    const QString rule = QString(40, QLatin1Char('-'));
    QStringList lines;
    lines << MeetingText::exportTitle(session).toUpper() << QString(40, QLatin1Char('='));
    if (session.startTime)
        lines << QStringLiteral("Date: ") + MeetingText::displayDate(session.startTime->toDateTime());
    lines << QStringLiteral("Duration: ") + session.formattedDuration() << QString();

    if (session.summary && !session.summary->isEmpty())
        lines << QStringLiteral("SUMMARY") << rule << *session.summary << QString();
    if (!session.actionItems.isEmpty()) {
        lines << QStringLiteral("ACTION ITEMS") << rule;
        lines << session.actionItems;
        lines << QString();
    }
    if (!session.chatMessages.isEmpty()) {
        lines << QStringLiteral("LIVE CHAT") << rule;
        // The blank line follows the answer, so a question and its answer stay together as a pair.
        for (const MeetingSession::ChatMessage& message : session.chatMessages)
            lines << QStringLiteral("Q: ") + message.question << QStringLiteral("A: ") + message.answer
                  << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

QString transcript(const MeetingSession& session) {
    QStringList lines;
    for (const Utterance& utterance : session.utterances)
        lines.append(u'[' + MeetingText::timeLabel(utterance.timestamp) + QStringLiteral("] ") +
                     MeetingText::speakerDisplayName(session, utterance.speaker) + QStringLiteral(": ") +
                     utterance.text);
    // Joining puts no line break after the last utterance, and no utterances give the empty text.
    return lines.join(u'\n');
}

} // namespace nuvra::MeetingPlainText
