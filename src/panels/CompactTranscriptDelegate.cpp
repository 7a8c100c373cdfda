/*
 * Sizes and paints transcript rows made of a timestamp, a speaker label and wrapped text. Exact
 * heights are costly, so measure stores them by utterance id in m_heights, and sizeHint answers
 * from there when hasMeasured finds a matching entry. Otherwise it returns a guess from
 * estimatedHeight or measures on the spot, as estimatesUnmeasuredRows decides. Both caches are
 * mutable because the view asks through const methods. Entries do not record the text size, so
 * forgetHeights has to be called when that changes.
 */
#include "panels/CompactTranscriptDelegate.h"

#include "panels/UtteranceListModel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QPainter>

#include <cmath>

namespace nuvra {

CompactTranscriptDelegate::CompactTranscriptDelegate(AppSettings& settings, QAbstractItemView* view)
    : PanelListDelegate(settings, view) {}

void CompactTranscriptDelegate::forgetHeights() {
    m_heights.clear();
    // No real list has this width, so the next guess works out its character widths afresh.
    m_estimate.width = -1;
}

// Places the three parts from left to right, the text taking what the first two leave. From 12 to
// 288, with a timestamp 42 wide and a speaker 28 wide, the text starts at 12 + 42 + 4 + 28 + 4 =
// 90 and is 198 wide.
CompactTranscriptDelegate::Columns CompactTranscriptDelegate::columns(const QModelIndex& index, int left,
                                                                      int right) const {
    const DynamicTypeSize size = typeSize();
    Columns columns;
    columns.stamp = QStringLiteral("[%1]").arg(index.data(UtteranceListModel::TimestampTextRole).toString());
    columns.speaker = index.data(UtteranceListModel::SpeakerRole).toString();
    columns.stampWidth =
        QFontMetrics(StyleKit::font(TextStyle::monoCaption, size)).horizontalAdvance(columns.stamp);
    columns.speakerWidth = QFontMetrics(StyleKit::font(TextStyle::caption, size, QFont::DemiBold))
                               .horizontalAdvance(columns.speaker);
    columns.textLeft = left + columns.stampWidth + itemGap + columns.speakerWidth + itemGap;
    // A long speaker label can use up the row; the text then keeps a width of 40 and may reach
    // past the right edge.
    columns.textWidth = qMax(40, right - columns.textLeft);
    return columns;
}

// An entry counts only while the width and everything that shapes the row are unchanged. An
// utterance that grows or gets another speaker therefore misses by itself, and nobody has to
// remove its old entry.
bool CompactTranscriptDelegate::hasMeasured(const QModelIndex& index, int width) const {
    const auto cached = m_heights.constFind(index.data(UtteranceListModel::UtteranceIdRole).toUuid());
    return cached != m_heights.cend() && cached->width == width && cached->height > 0 &&
           cached->timestamp == index.data(UtteranceListModel::TimestampRole).toDouble() &&
           cached->text == index.data(Qt::DisplayRole).toString() &&
           cached->speaker == index.data(UtteranceListModel::SpeakerRole).toString();
}

bool CompactTranscriptDelegate::isMeasured(const QModelIndex& index) const {
    return hasMeasured(index, rowWidth());
}

int CompactTranscriptDelegate::laidOutHeight(const QModelIndex& index, int width) const {
    const DynamicTypeSize size = typeSize();
    const Columns laid = columns(index, sidePadding, width - sidePadding);
    const QFontMetrics caption(StyleKit::font(TextStyle::caption, size));
    const int textHeight = caption
                               .boundingRect(QRect(0, 0, laid.textWidth, 100000), wrappedText,
                                             index.data(Qt::DisplayRole).toString())
                               .height();
    const int stampHeight = QFontMetrics(StyleKit::font(TextStyle::monoCaption, size)).height();
    // The timestamp's height is the lower limit, so a row with little or no text does not cut it
    // off.
    return qMax(textHeight, stampHeight) + rowGap;
}

void CompactTranscriptDelegate::measure(const QModelIndex& index) const {
    const int width = rowWidth();
    if (hasMeasured(index, width))
        return;
    // Replaces an older entry of the same utterance, so each id has at most one height, the one
    // for the latest measured width.
    m_heights.insert(
        index.data(UtteranceListModel::UtteranceIdRole).toUuid(),
        {index.data(Qt::DisplayRole).toString(), index.data(UtteranceListModel::SpeakerRole).toString(),
         index.data(UtteranceListModel::TimestampRole).toDouble(), width, laidOutHeight(index, width)});
}

// Guesses the height from letter counts, without laying out the text. At width 300, with 7
// timestamp letters of 6 and 4 speaker letters of 7, the text gets 300 - 24 - 42 - 28 - 8 = 198. A
// hundred letters of 6.6 need 660, so 4 lines; at 14 a line the row is 56 + 4 = 60 high.
int CompactTranscriptDelegate::estimatedHeight(const QModelIndex& index, int width) const {
    const DynamicTypeSize size = typeSize();
    // The font metrics are looked up once and shared by the rows that follow, since this runs for
    // every unmeasured row of a layout.
    if (m_estimate.width != width || m_estimate.typeSize != size) {
        m_estimate.width = width;
        m_estimate.typeSize = size;
        const QFontMetricsF stamp(StyleKit::font(TextStyle::monoCaption, size));
        const QFontMetricsF caption(StyleKit::font(TextStyle::caption, size));
        m_estimate.stampCharWidth = stamp.horizontalAdvance(QLatin1Char('0'));
        m_estimate.speakerCharWidth =
            QFontMetricsF(StyleKit::font(TextStyle::caption, size, QFont::DemiBold)).averageCharWidth();
        // Wrapping at word boundaries leaves lines short of the full width.
        m_estimate.textCharWidth = caption.averageCharWidth() * 1.1;
        m_estimate.lineHeight = int(std::ceil(caption.lineSpacing()));
        m_estimate.stampHeight = int(std::ceil(stamp.height()));
    }
    // "[mm:ss]" and the label, as long as their letters.
    const qsizetype stampLetters = index.data(UtteranceListModel::TimestampTextRole).toString().size() + 2;
    const qsizetype speakerLetters = index.data(UtteranceListModel::SpeakerRole).toString().size();
    const qreal textWidth =
        qMax<qreal>(40, width - 2 * sidePadding - stampLetters * m_estimate.stampCharWidth -
                            speakerLetters * m_estimate.speakerCharWidth - 2 * itemGap);
    // Empty text counts as one letter and so still makes one line.
    const qreal advance =
        qMax<qsizetype>(1, index.data(Qt::DisplayRole).toString().size()) * m_estimate.textCharWidth;
    const int lines = qMax(1, int(std::ceil(advance / textWidth)));
    return qMax(lines * m_estimate.lineHeight, m_estimate.stampHeight) + rowGap;
}

QSize CompactTranscriptDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = rowWidth();
    // A guess is returned without being stored, so isMeasured stays false for the row and a later
    // measure still does the real work.
    if (hasMeasured(index, width))
        return {width, m_heights.value(index.data(UtteranceListModel::UtteranceIdRole).toUuid()).height};
    // Shaping the words of thousands of rows would hold the window; the list measures the rows in
    // sight and the others in steps.
    if (estimatesUnmeasuredRows())
        return {width, estimatedHeight(index, width)};
    measure(index);
    return {width, m_heights.value(index.data(UtteranceListModel::UtteranceIdRole).toUuid()).height};
}

void CompactTranscriptDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const QPalette& palette = this->palette();
    const QRect row = option.rect.adjusted(sidePadding, rowGap / 2, -sidePadding, -rowGap / 2);
    // The columns are worked out per row, so the text's left edge moves with the width of the
    // timestamp and the speaker label.
    const Columns laid = columns(index, row.left(), row.right());

    painter->save();
    painter->setFont(StyleKit::font(TextStyle::monoCaption, size));
    painter->setPen(StyleKit::tertiaryText(palette));
    painter->drawText(QRect(row.left(), row.top(), laid.stampWidth, row.height()),
                      Qt::AlignLeft | Qt::AlignTop, laid.stamp);

    // The raw label as recorded, in its own colour: this window does not show the names given in
    // the transcript panel.
    painter->setFont(StyleKit::font(TextStyle::caption, size, QFont::DemiBold));
    painter->setPen(NuvraTheme::speakerColor(laid.speaker));
    painter->drawText(
        QRect(row.left() + laid.stampWidth + itemGap, row.top(), laid.speakerWidth, row.height()),
        Qt::AlignLeft | Qt::AlignTop, laid.speaker);

    painter->setFont(StyleKit::font(TextStyle::caption, size));
    painter->setPen(StyleKit::primaryText(palette));
    painter->drawText(QRect(laid.textLeft, row.top(), laid.textWidth, row.height()), wrappedText,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

} // namespace nuvra
