#include "panels/CompactTranscriptDelegate.h"

#include "panels/UtteranceListModel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QPainter>

namespace nuvra {

CompactTranscriptDelegate::CompactTranscriptDelegate(AppSettings& settings, QAbstractItemView* view)
    : PanelListDelegate(settings, view) {}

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
    columns.textWidth = qMax(40, right - columns.textLeft);
    return columns;
}

QSize CompactTranscriptDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const int width = rowWidth();
    const Columns laid = columns(index, sidePadding, width - sidePadding);
    const QFontMetrics caption(StyleKit::font(TextStyle::caption, size));
    const int textHeight = caption
                               .boundingRect(QRect(0, 0, laid.textWidth, 100000), wrappedText,
                                             index.data(Qt::DisplayRole).toString())
                               .height();
    const int stampHeight = QFontMetrics(StyleKit::font(TextStyle::monoCaption, size)).height();
    return {width, qMax(textHeight, stampHeight) + rowGap};
}

void CompactTranscriptDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const QPalette& palette = this->palette();
    const QRect row = option.rect.adjusted(sidePadding, rowGap / 2, -sidePadding, -rowGap / 2);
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
