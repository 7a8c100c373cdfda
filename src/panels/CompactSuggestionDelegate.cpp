/*
 * Sizes and paints the rows of a two-level suggestion tree. sizeHint and paint both branch on
 * SuggestionListModel::isSection: a section becomes a one-line header, any other row a card with
 * wrapped text and an age line. The offsets added up in sizeHint are the ones the paint methods
 * step through, so a change to one needs the same change in the other. Texts, symbols and tints
 * come from the model's roles at the time of the call.
 */
#include "panels/CompactSuggestionDelegate.h"

#include "panels/RelativeAge.h"
#include "panels/SuggestionListModel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QPainter>
#include <QPainterPath>
#include <QTreeView>

namespace nuvra {

CompactSuggestionDelegate::CompactSuggestionDelegate(AppSettings& settings, QTreeView* view)
    : PanelListDelegate(settings, view) {}

QTreeView* CompactSuggestionDelegate::tree() const {
    // Made for a tree view, which is what the constructor takes.
    return static_cast<QTreeView*>(view());
}

// What remains for the text beside the symbol: a row 300 wide gives 300 - 24 - 16 - 14 - 6 = 240.
// Measuring and painting both wrap at this width; with different widths the text could break into
// more lines than the row has room for. The floor of 40 keeps the width positive in a very narrow
// list.
int CompactSuggestionDelegate::textWidth() const {
    const int width = rowWidth() - 2 * sidePadding - 2 * cardPadding - symbolColumn - 6;
    return qMax(40, width);
}

QSize CompactSuggestionDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const int width = rowWidth();
    if (SuggestionListModel::isSection(index)) {
        const QFontMetrics caption2(StyleKit::font(TextStyle::caption2, size, QFont::Medium));
        // The 6 leaves 3 above and below the label once paintSection has taken off the row gap: a
        // label 13 high gives a row of 23, painted as 19.
        return {width, caption2.height() + 6 + rowGap};
    }
    const QFontMetrics caption(StyleKit::font(TextStyle::caption, size));
    const QFontMetrics caption2(StyleKit::font(TextStyle::caption2, size));
    const QString text = index.data(Qt::DisplayRole).toString();
    const int textHeight = caption.boundingRect(QRect(0, 0, textWidth(), 100000), wrappedText, text).height();
    return {width, cardPadding + textHeight + 2 + caption2.height() + cardPadding + rowGap};
}

void CompactSuggestionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (SuggestionListModel::isSection(index))
        paintSection(painter, option, index);
    else
        paintSuggestion(painter, option, index);
    painter->restore();
}

void CompactSuggestionDelegate::paintSection(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const QPalette& palette = this->palette();
    const QRect row = option.rect.adjusted(sidePadding, rowGap / 2, -sidePadding, -rowGap / 2);
    const QFont label = StyleKit::font(TextStyle::caption2, size, QFont::Medium);
    const int side = QFontMetrics(label).height();

    // The model does not hold the open state; it belongs to the tree, so the chevron is chosen by
    // asking the view.
    const bool open = tree()->isExpanded(index);
    int x = row.left();
    // Only the chevron's height follows the text size. Its column stays 10 wide, so the symbol
    // after it starts at the same x for every text size.
    const int chevron = qRound(8 * StyleKit::scale(size));
    paintSymbol(painter, open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                StyleKit::secondaryText(palette), QRect(x, row.center().y() - chevron / 2, 10, chevron));
    x += 10 + 4;
    paintSymbol(painter, index.data(SuggestionListModel::SymbolNameRole).toString(),
                index.data(SuggestionListModel::TintRole).value<QColor>(),
                QRect(x, row.center().y() - side / 2, side, side));
    x += side + 4;
    painter->setFont(label);
    painter->setPen(StyleKit::primaryText(palette));
    painter->drawText(QRect(x, row.top(), row.right() - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
}

void CompactSuggestionDelegate::paintSuggestion(QPainter* painter, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const QPalette& palette = this->palette();
    const QRect card = option.rect.adjusted(sidePadding, rowGap / 2, -sidePadding, -rowGap / 2);
    const QColor categoryTint = index.data(SuggestionListModel::TintRole).value<QColor>();

    // The outline of the filled card is handed on to the leading bar, which can then follow the
    // card's rounded corners.
    const QPainterPath outline = fillCard(painter, card, cardRadius, NuvraTheme::cardFill(palette));
    paintLeadingBar(painter, outline, card, accentBarWidth, NuvraTheme::withOpacity(categoryTint, 0.6));

    const QFont captionFont = StyleKit::font(TextStyle::caption, size);
    const QFont caption2Font = StyleKit::font(TextStyle::caption2, size);
    const QRect content = card.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
    const int side = QFontMetrics(captionFont).height();
    paintSymbol(painter, index.data(SuggestionListModel::SymbolNameRole).toString(), categoryTint,
                QRect(content.left(), content.top(), symbolColumn, side));

    const int left = content.left() + symbolColumn + 6;
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->setFont(captionFont);
    painter->setPen(StyleKit::primaryText(palette));
    // Measured again with the font and width that sizeHint uses, because the age line is placed
    // directly below the text's last line.
    const QRect textBox =
        QFontMetrics(captionFont)
            .boundingRect(QRect(left, content.top(), textWidth(), 100000), wrappedText, text);
    painter->drawText(QRect(left, content.top(), textWidth(), textBox.height()), wrappedText, text);

    // The age is worked out on each paint and takes one line whatever it says, so a plain repaint
    // brings it up to date without a new layout.
    const Date created =
        Date::fromSecondsSinceReference(index.data(SuggestionListModel::CreatedAtRole).toDouble());
    painter->setFont(caption2Font);
    painter->setPen(StyleKit::tertiaryText(palette));
    painter->drawText(
        QRect(left, content.top() + textBox.height() + 2, textWidth(), QFontMetrics(caption2Font).height()),
        Qt::AlignLeft | Qt::AlignTop, relativeAgeText(created));
}

} // namespace nuvra
