/*
 * Lays out and paints a question and its answer as one rounded card, and tells the base delegate
 * which text can be selected and where. bubbleGeometry turns a row rectangle and the row's two
 * texts into rectangles; sizeHint, paint and selectableTextRect take their positions from it, so
 * the height asked for, the drawn text and the selectable area rest on the same sums. Sizes follow
 * the current text size and are worked out anew on each call.
 */
#include "panels/ChatBubbleDelegate.h"

#include "panels/ChatMessageListModel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

namespace nuvra {

ChatBubbleDelegate::ChatBubbleDelegate(AppSettings& settings, QAbstractItemView* view)
    : SelectableTextDelegate(settings, view, QStringLiteral("chatAnswerSelector"), TextStyle::caption) {}

// Works from the top down: the question's wrapped height decides where the answer starts. With a
// row from x 0 to 299 and marks 13 wide, the bubble spans 12 to 287, the content 20 to 279, and
// the text starts at 20 + 13 + 6 = 39 with a width of 280 - 39 = 241.
ChatBubbleDelegate::BubbleGeometry ChatBubbleDelegate::bubbleGeometry(const QRect& rowRect,
                                                                      const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const QFontMetrics caption(StyleKit::font(TextStyle::caption, size));
    const QFontMetrics questionFont(StyleKit::font(TextStyle::caption, size, QFont::Medium));
    const int mark = QFontMetrics(StyleKit::font(TextStyle::caption2, size)).height();

    BubbleGeometry geometry;
    geometry.bubble = rowRect.adjusted(sidePadding, bubbleGap / 2, -sidePadding, -bubbleGap / 2);
    const QRect content =
        geometry.bubble.adjusted(bubblePadding, bubblePadding, -bubblePadding, -bubblePadding);
    const int left = content.left() + mark + markSpacing;
    // QRect::right() is the last pixel inside, hence the + 1. The floor of 40 keeps a usable
    // wrapping width in a very narrow list, where the text may then reach past the bubble.
    const int width = qMax(40, content.right() + 1 - left);
    const QString question = index.data(ChatMessageListModel::QuestionRole).toString();
    const QString answer = index.data(ChatMessageListModel::AnswerRole).toString();
    // The huge height leaves the text free to grow downwards, so that the width alone decides
    // where it wraps.
    const int questionHeight =
        questionFont.boundingRect(QRect(0, 0, width, 1000000), wrappedText, question).height();
    const int answerHeight = caption.boundingRect(QRect(0, 0, width, 1000000), wrappedText, answer).height();
    geometry.questionMark = QRect(content.left(), content.top() + 1, mark, mark);
    // An empty or very short text still gets the height of its mark, so the answer's mark cannot
    // slide up into the question's.
    geometry.question = QRect(left, content.top(), width, qMax(questionHeight, mark));
    const int answerTop = geometry.question.bottom() + 1 + rowSpacing;
    geometry.answerMark = QRect(content.left(), answerTop + 1, mark, mark);
    geometry.answer = QRect(left, answerTop, width, qMax(answerHeight, mark));
    return geometry;
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = rowWidth();
    // The height of 100 is arbitrary: the answer's rectangle depends on the row's top, left and
    // right, not on its bottom. Only geometry.bubble would be wrong here, and it is not read.
    const BubbleGeometry geometry = bubbleGeometry(QRect(0, 0, width, 100), index);
    // Adds back the padding and half gap below the answer. With a question 13 high and an answer
    // 26 high, the answer starts at 12 + 13 + 4 = 29 and ends at 54, which gives 55 + 8 + 4 = 67.
    return {width, geometry.answer.bottom() + 1 + bubblePadding + bubbleGap / 2};
}

void ChatBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const QPalette& palette = this->palette();
    const BubbleGeometry geometry = bubbleGeometry(option.rect, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    fillCard(painter, geometry.bubble, bubbleRadius, NuvraTheme::subtleFill(palette));

    paintSymbol(painter, QStringLiteral("person.fill"), NuvraTheme::accent(), geometry.questionMark);
    painter->setFont(StyleKit::font(TextStyle::caption, size, QFont::Medium));
    painter->setPen(StyleKit::primaryText(palette));
    painter->drawText(geometry.question, wrappedText,
                      index.data(ChatMessageListModel::QuestionRole).toString());

    paintSymbol(painter, QStringLiteral("brain.head.profile"), NuvraTheme::purple(), geometry.answerMark);
    // The answer is left out on the editor's row, or it would be drawn a second time beneath the
    // editor's own text. No pen is set for it, so it relies on paintSymbol leaving the question's
    // pen in place.
    if (!isEditorRow(index)) {
        painter->setFont(StyleKit::font(TextStyle::caption, size));
        painter->drawText(geometry.answer, wrappedText,
                          index.data(ChatMessageListModel::AnswerRole).toString());
    }
    painter->restore();
}

QString ChatBubbleDelegate::selectableText(const QModelIndex& index) const {
    return index.data(ChatMessageListModel::AnswerRole).toString();
}

QRect ChatBubbleDelegate::selectableTextRect(const QRect& rowRect, const QModelIndex& index) const {
    return bubbleGeometry(rowRect, index).answer;
}

} // namespace nuvra
