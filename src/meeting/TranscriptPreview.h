#pragma once

#include "core/MeetingSession.h"

#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCharFormat>

namespace nuvra {

// The review's preview of the transcript: a row per utterance with its time right-aligned in a
// column of its own and the speaker's name and the text hanging beside it. As tall as its rows up to
// a cap, beyond which it ends where a row ends and scrolls the rest. With times enabled (the meeting's
// recording loaded) each time is a link that asks to play from its utterance.
class TranscriptPreview : public QTextBrowser {
    Q_OBJECT

public:
    // Takes its fonts and colours from `style` (the review) as they are now.
    TranscriptPreview(MeetingSession session, bool timesEnabled, const QWidget& style,
                      QWidget* parent = nullptr);

    // Fills the rows: the first at once, the rest a slice at a time from the event loop.
    void start();

Q_SIGNALS:
    void timeClicked(int utteranceIndex);
    // Every row is in.
    void built();

private:
    void appendRows(int from);
    void fitHeight();

    MeetingSession m_session;
    bool m_timesEnabled;
    QTextCharFormat m_timeFormat;
    QTextCharFormat m_speakerFormat;
    QTextCharFormat m_textFormat;
    QTextBlockFormat m_rowFormat;
};

} // namespace nuvra
