#pragma once

#include "core/MeetingSession.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace nuvra {

// The small texts every view of a finished meeting writes the same way: the review, its transcript
// save, the exports, the PDF page and the vault file. The whole documents are rendered by
// MeetingMarkdown and MeetingPlainText.
namespace MeetingText {

// Seconds cut toward zero to whole seconds, as "%02d:%02d" minutes and seconds; the minutes are not
// capped at 59 (3725.9 gives "62:05"). Not-a-number gives "00:00"; values beyond an int's range are
// held at its edge.
QString timeLabel(double seconds);

// The name the user gave a raw speaker label, else the label itself.
QString speakerDisplayName(const MeetingSession& session, const QString& speaker);

// An action item as shown: without a leading "- [ ] ", or else without a leading "- "; at most one
// prefix goes and nothing is trimmed. The stored items keep their prefixes.
QString actionItemDisplay(const QString& item);

// The text with every kind of line break ("\r\n" as one) made a space: an utterance is one line of
// the meeting file, and a correction the user pasted must not break it.
QString oneLine(const QString& text);

// The title of the review and the PDF page: the meeting's, else "Meeting Complete".
QString reviewTitle(const MeetingSession& session);
// The title of the exports and the Notion page: the meeting's, else "Meeting Notes".
QString exportTitle(const MeetingSession& session);

// The date as the exports and the Notion title show it: the locale's long date without the weekday
// and its short time ("March 9, 2026 at 2:05 PM" in US English).
QString displayDate(const QDateTime& moment, const QLocale& locale = QLocale());

// The summary as the review and the PDF page list it: one point per non-blank line, trimmed, without
// one leading "- ".
QStringList summaryPoints(const QString& summary);

} // namespace MeetingText

} // namespace nuvra
