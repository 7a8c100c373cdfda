#include "meeting/TranscriptPreview.h"

#include "core/MeetingText.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace nuvra {

namespace {

constexpr int timeColumnWidth = 36;
constexpr int timeGap = 10;
constexpr int previewMaximumHeight = 420;
constexpr int previewRowsPerSlice = 50;
const QString timeScheme = QStringLiteral("nuvra-time");

} // namespace

TranscriptPreview::TranscriptPreview(MeetingSession session, bool timesEnabled, const QWidget& style,
                                     QWidget* parent)
    : QTextBrowser(parent)
    , m_session(std::move(session))
    , m_timesEnabled(timesEnabled) {
    setObjectName(QStringLiteral("transcriptPreview"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    auto* document = new QTextDocument(this);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(StyleKit::callout(style.font()));
    setDocument(document);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its height follows its rows as they arrive and as the width wraps them anew.
    setFixedHeight(0);
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.scheme() == timeScheme)
            Q_EMIT timeClicked(link.path().toInt());
    });

    const QFont body = style.font();
    const QColor secondary = StyleKit::secondaryText(style.palette());
    QFont timeFont = NuvraTheme::timestampFont();
    timeFont.setPointSizeF(StyleKit::caption(body).pointSizeF());
    m_timeFormat.setFont(timeFont);
    m_timeFormat.setForeground(m_timesEnabled ? NuvraTheme::accent() : secondary);
    m_speakerFormat.setFont(StyleKit::font(TextStyle::caption, body, QFont::DemiBold));
    m_speakerFormat.setForeground(secondary);
    m_textFormat.setFont(body);
    m_textFormat.setForeground(style.palette().color(QPalette::WindowText));

    // The time sits right-aligned in a column of its own; the name and the text hang beside it.
    const int hang = timeColumnWidth + timeGap;
    m_rowFormat.setLeftMargin(hang);
    m_rowFormat.setTextIndent(-hang);
    m_rowFormat.setBottomMargin(10);
    m_rowFormat.setTabPositions({QTextOption::Tab(timeColumnWidth, QTextOption::RightTab),
                                 QTextOption::Tab(hang, QTextOption::LeftTab)});
}

void TranscriptPreview::start() {
    // The first rows at once, the rest a slice at a time from the event loop: a long meeting's
    // transcript laid out in one go, or in the document's own growing steps, would hold up the
    // window for a noticeable moment.
    appendRows(0);
}

void TranscriptPreview::fitHeight() {
    // As tall as its rows, up to the cap; beyond it the preview ends where a row ends and scrolls the
    // rest, so no row stands cut at its edge. A first row taller than the cap is shown whole.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const int frame = 2 * frameWidth();
    const qreal cap = previewMaximumHeight - frame;
    qreal end = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextBlock next = block.next();
        // A row ends where the next begins, the space between them its own.
        const qreal rowEnd =
            next.isValid() ? layout->blockBoundingRect(next).top() : layout->documentSize().height();
        if (rowEnd > cap && end > 0)
            break;
        end = rowEnd;
    }
    setFixedHeight(int(std::ceil(end)) + frame);
}

void TranscriptPreview::appendRows(int from) {
    const QTextCharFormat plain;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (from == 0)
        cursor.setBlockFormat(m_rowFormat);
    const QString lineBreak(QChar::LineSeparator);
    const int end = std::min(int(m_session.utterances.size()), from + previewRowsPerSlice);
    for (int index = from; index < end; ++index) {
        const Utterance& utterance = m_session.utterances.at(index);
        if (index > 0)
            cursor.insertBlock(m_rowFormat);
        cursor.insertText(QStringLiteral("\t"), plain);
        QTextCharFormat time = m_timeFormat;
        if (m_timesEnabled) {
            time.setAnchor(true);
            time.setAnchorHref(timeScheme + u':' + QString::number(index));
        }
        cursor.insertText(MeetingText::timeLabel(utterance.timestamp), time);
        cursor.insertText(QStringLiteral("\t"), plain);
        QString name = MeetingText::speakerDisplayName(m_session, utterance.speaker);
        name.replace(u'\n', QChar::LineSeparator);
        cursor.insertText(name, m_speakerFormat);
        cursor.insertText(lineBreak, plain);
        QString text = utterance.text;
        text.replace(u'\n', QChar::LineSeparator);
        cursor.insertText(text, m_textFormat);
    }
    cursor.endEditBlock();
    // The first row took the preview's own cursor along to its end, and the preview shows where its
    // cursor is when it first appears: it opens on the first rows.
    if (from == 0)
        moveCursor(QTextCursor::Start);
    fitHeight();
    if (end < m_session.utterances.size()) {
        // Bound to the preview: a rebuilt transcript card takes the rest of this fill with it.
        QTimer::singleShot(0, this, [this, end] { appendRows(end); });
        return;
    }
    Q_EMIT built();
}

} // namespace nuvra
