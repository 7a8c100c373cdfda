/*
 * Builds three Markdown texts from a session by collecting lines in a QStringList and joining them
 * with line breaks, so an empty string in the list becomes a blank line and one at the end closes
 * the text with a line break. The helpers in the unnamed namespace serve the stored meeting file,
 * where tags, names and utterances must each stay on one line; the export and the transcript save
 * write summary, chat and utterance texts as stored. The session is only read.
 */
#include "core/MeetingMarkdown.h"

#include "core/MeetingText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvra::MeetingMarkdown {

namespace {

QString quotedTag(const QString& tag) {
    QString escaped = MeetingText::oneLine(tag);
    // Backslashes are doubled before quotes are escaped. The other way round, the backslash added
    // for a quote would itself be doubled and the quote would end the string early: a"b has to
    // become a\"b, not a\\"b.
    escaped.replace(u'\\', QLatin1String("\\\\"));
    escaped.replace(u'"', QLatin1String("\\\""));
    return u'"' + escaped + u'"';
}

QString tagList(const MeetingSession& session) {
    QStringList tags{session.captureMode == CaptureMode::memo ? QStringLiteral("log/voice")
                                                              : QStringLiteral("log/meeting"),
                     QStringLiteral("status/inbox"), QStringLiteral("source/nuvra")};
    // Session tags are compared in the one-line form that gets written, so a session tag
    // "status/inbox" does not repeat the fixed one. Quoting waits until the list is complete,
    // because the comparison needs the unquoted text.
    for (const QString& tag : session.tags) {
        const QString written = MeetingText::oneLine(tag);
        if (!tags.contains(written))
            tags.append(written);
    }
    QStringList quoted;
    for (const QString& tag : tags)
        quoted.append(quotedTag(tag));
    return quoted.join(QLatin1String(", "));
}

// Speakers in the order they first spoke, then those who did not speak in this meeting, so the line
// reads like the transcript below it.
QString speakerList(const MeetingSession& session) {
    QStringList labels;
    // Labels without an entry in speakerNames are passed over here, so the line holds named
    // speakers only. With names for A, B and C and utterances by B, A, B, this loop gives B, A and
    // the next one adds C; a QMap iterates in key order, so the silent speakers come sorted by
    // label.
    for (const Utterance& utterance : session.utterances) {
        if (session.speakerNames.contains(utterance.speaker) && !labels.contains(utterance.speaker))
            labels.append(utterance.speaker);
    }
    for (auto it = session.speakerNames.cbegin(); it != session.speakerNames.cend(); ++it) {
        if (!labels.contains(it.key()))
            labels.append(it.key());
    }
    QStringList pairs;
    for (const QString& label : labels)
        pairs.append(MeetingText::oneLine(label) + QLatin1String(": ") +
                     MeetingText::oneLine(session.speakerNames.value(label)));
    return pairs.join(QLatin1String(", "));
}

// Hours and minutes of elapsed time, cut toward zero: the meeting file's stamps, which the library
// reads back, whereas the transcript save shows minutes and seconds.
QString hoursMinutes(double timestamp) {
    constexpr double limit = double(std::numeric_limits<qint32>::max());
    const double whole = std::trunc(timestamp);
    // Converting a NaN or an out-of-range double to an integer is undefined, and std::clamp passes
    // a NaN through, so NaN becomes 0 first and everything else, infinities included, is held
    // within the 32-bit range.
    const qint64 seconds = std::isnan(whole) ? 0 : qint64(std::clamp(whole, -limit, limit));
    // 3725.9 is cut to 3725 seconds: 3725 / 3600 gives 1 hour, the remaining 125 seconds give 2
    // minutes, and the stamp is "01:02".
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds % 3600 / 60));
}

QString withoutTrailingLineBreaks(const QString& text) {
    qsizetype end = text.size();
    // Only line breaks are cut, not spaces. A text made of nothing but line breaks ends up empty,
    // which makes meetingFile leave out the summary section.
    while (end > 0 && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    return text.left(end);
}

} // namespace

QString meetingFileTagsLine(const MeetingSession& session) {
    return QStringLiteral("tags: [") + tagList(session) + u']';
}

QString meetingFile(const MeetingSession& session, Date now) {
    // The day is taken in local time, so a meeting close to midnight UTC gets the user's calendar
    // date. Without a start time the text is empty, but the date line below is still written.
    const QString date =
        session.startTime
            ? session.startTime->toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))
            : QString();

    QStringList lines{QStringLiteral("---"), QStringLiteral("type: fleeting"),
                      QStringLiteral("source_file: nuvra")};
    if (!session.title.isEmpty())
        lines.append(QStringLiteral("title: ") + MeetingText::oneLine(session.title));
    lines.append(meetingFileTagsLine(session));
    // Passing now on matters for a session without an end time, whose duration is measured up to
    // that moment; a stopped one ignores it.
    lines.append(QStringLiteral("duration: ") + session.formattedDuration(now));
    if (!session.speakerNames.isEmpty())
        lines.append(QStringLiteral("speakers: ") + speakerList(session));
    lines.append(QStringLiteral("date: ") + date);
    lines.append(QStringLiteral("---"));
    lines.append(QString());
    lines.append(QStringLiteral("## Transcript"));
    lines.append(QString());
    if (session.utterances.isEmpty())
        lines.append(QStringLiteral("_No transcript recorded._"));
    for (const Utterance& utterance : session.utterances) {
        const QString name =
            MeetingText::oneLine(MeetingText::speakerDisplayName(session, utterance.speaker));
        lines.append(u'[' + hoursMinutes(utterance.timestamp) + QLatin1String("] ") + name +
                     QLatin1String(": ") + MeetingText::oneLine(utterance.text));
    }
    lines.append(QString());
    // The summary's own closing line breaks would double the blank line after it, at the end of the
    // file too.
    const QString summary = session.summary ? withoutTrailingLineBreaks(*session.summary) : QString();
    // Each section ends with an empty line of its own, so a following heading is set apart and the
    // file ends with one line break whichever sections are present.
    if (!summary.isEmpty())
        lines << QStringLiteral("## Summary") << QString() << summary << QString();

    // Items are gathered first so that the heading appears only if at least one is not empty; a
    // list of empty strings writes no section at all.
    QStringList items;
    for (const QString& item : session.actionItems) {
        if (!item.isEmpty())
            items.append(QStringLiteral("- [ ] ") + MeetingText::actionItemDisplay(item));
    }
    if (!items.isEmpty())
        lines << QStringLiteral("## Action Items") << QString() << items << QString();
    return lines.join(u'\n');
}

QString exportDocument(const MeetingSession& session) {
    QStringList lines;
    lines << QStringLiteral("# ") + MeetingText::exportTitle(session) << QString();
    if (session.startTime)
        lines << QStringLiteral("**Date:** ") + MeetingText::displayDate(session.startTime->toDateTime());
    lines << QStringLiteral("**Duration:** ") + session.formattedDuration();
    lines << QStringLiteral("**Segments:** ") + QString::number(session.utterances.size());
    lines << QString();

    // The summary goes out unchanged here, closing line breaks included, so only an absent or
    // truly empty one is left out.
    if (session.summary && !session.summary->isEmpty())
        lines << QStringLiteral("## Summary") << QString() << *session.summary << QString();
    if (!session.actionItems.isEmpty()) {
        lines << QStringLiteral("## Action Items") << QString();
        lines << session.actionItems;
        lines << QString();
    }
    if (!session.suggestions.isEmpty()) {
        lines << QStringLiteral("## AI Suggestions") << QString();
        // Sections follow the order of allSuggestionCategories, and suggestions within a section
        // keep their order of arrival. isArchived is not consulted, so archived suggestions are
        // exported too. A category without suggestions gets no heading.
        for (SuggestionCategory category : allSuggestionCategories()) {
            QStringList block;
            for (const Suggestion& suggestion : session.suggestions)
                if (suggestion.category == category)
                    block << QStringLiteral("- ") + suggestion.text;
            if (block.isEmpty())
                continue;
            lines << QStringLiteral("### ") + displayName(category) << block << QString();
        }
    }
    if (!session.chatMessages.isEmpty()) {
        lines << QStringLiteral("## Live Chat") << QString();
        for (const MeetingSession::ChatMessage& message : session.chatMessages) {
            lines << QStringLiteral("**Q:** ") + message.question << QString();
            lines << QStringLiteral("**A:** ") + message.answer << QString();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString transcript(const MeetingSession& session) {
    QStringList lines;
    lines.append(QStringLiteral("# Transcript: ") +
                 (session.title.isEmpty() ? QStringLiteral("Meeting") : session.title));
    lines.append(QString());
    // The empty line after each utterance makes it a paragraph; without it Markdown would run
    // neighbouring utterances together. A session without utterances gives the heading alone.
    for (const Utterance& utterance : session.utterances) {
        lines.append(QStringLiteral("**[") + MeetingText::timeLabel(utterance.timestamp) +
                     QStringLiteral("]** **") + MeetingText::speakerDisplayName(session, utterance.speaker) +
                     QStringLiteral(":** ") + utterance.text);
        lines.append(QString());
    }
    return lines.join(u'\n');
}

} // namespace nuvra::MeetingMarkdown
