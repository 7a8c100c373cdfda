#include "panels/ChatBubbleDelegate.h"

#include "core/AppSettings.h"
#include "panels/ChatMessageListModel.h"
#include "panels/PanelColors.h"
#include "panels/TextStyles.h"
#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace nuvra {

namespace {

constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

ChatBubbleDelegate::ChatBubbleDelegate(AppSettings& settings, QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_settings(settings)
    , m_view(view) {}

ChatBubbleDelegate::BubbleGeometry ChatBubbleDelegate::bubbleGeometry(const QRect& rowRect,
                                                                      const QModelIndex& index) const {
    const DynamicTypeSize size = m_settings.dynamicTypeSize();
    const QFontMetrics caption(TextStyles::font(TextStyle::caption, size));
    const QFontMetrics questionFont(TextStyles::font(TextStyle::caption, size, QFont::Medium));
    const int mark = QFontMetrics(TextStyles::font(TextStyle::caption2, size)).height();

    BubbleGeometry geometry;
    geometry.bubble = rowRect.adjusted(sidePadding, bubbleGap / 2, -sidePadding, -bubbleGap / 2);
    const QRect content =
        geometry.bubble.adjusted(bubblePadding, bubblePadding, -bubblePadding, -bubblePadding);
    const int left = content.left() + mark + markSpacing;
    const int width = qMax(40, content.right() + 1 - left);
    const QString question = index.data(ChatMessageListModel::QuestionRole).toString();
    const QString answer = index.data(ChatMessageListModel::AnswerRole).toString();
    const int questionHeight =
        questionFont.boundingRect(QRect(0, 0, width, 1000000), textFlags, question).height();
    const int answerHeight = caption.boundingRect(QRect(0, 0, width, 1000000), textFlags, answer).height();
    geometry.questionMark = QRect(content.left(), content.top() + 1, mark, mark);
    geometry.question = QRect(left, content.top(), width, qMax(questionHeight, mark));
    const int answerTop = geometry.question.bottom() + 1 + rowSpacing;
    geometry.answerMark = QRect(content.left(), answerTop + 1, mark, mark);
    geometry.answer = QRect(left, answerTop, width, qMax(answerHeight, mark));
    return geometry;
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = m_view->viewport()->width();
    const BubbleGeometry geometry = bubbleGeometry(QRect(0, 0, width, 100), index);
    return {width, geometry.answer.bottom() + 1 + bubblePadding + bubbleGap / 2};
}

void ChatBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const DynamicTypeSize size = m_settings.dynamicTypeSize();
    const QPalette& palette = m_view->palette();
    const BubbleGeometry geometry = bubbleGeometry(option.rect, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(geometry.bubble), bubbleRadius, bubbleRadius);
    painter->fillPath(shape, NuvraTheme::subtleFill(palette));

    SymbolIcon::icon(QStringLiteral("person.fill"), NuvraTheme::accent())
        .paint(painter, geometry.questionMark, Qt::AlignCenter);
    painter->setFont(TextStyles::font(TextStyle::caption, size, QFont::Medium));
    painter->setPen(PanelColors::primary(palette));
    painter->drawText(geometry.question, textFlags,
                      index.data(ChatMessageListModel::QuestionRole).toString());

    SymbolIcon::icon(QStringLiteral("brain.head.profile"), NuvraTheme::purple())
        .paint(painter, geometry.answerMark, Qt::AlignCenter);
    if (m_editorRow != index) {
        painter->setFont(TextStyles::font(TextStyle::caption, size));
        painter->drawText(geometry.answer, textFlags,
                          index.data(ChatMessageListModel::AnswerRole).toString());
    }
    painter->restore();
}

QWidget* ChatBubbleDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex&) const {
    auto* editor = new QLabel(parent);
    editor->setObjectName(QStringLiteral("chatAnswerSelector"));
    editor->setTextFormat(Qt::PlainText);
    editor->setWordWrap(true);
    editor->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    editor->setFocusPolicy(Qt::NoFocus);
    editor->setAutoFillBackground(false);
    editor->setAttribute(Qt::WA_TranslucentBackground);
    return editor;
}

void ChatBubbleDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* label = qobject_cast<QLabel*>(editor)) {
        label->setFont(TextStyles::font(TextStyle::caption, m_settings.dynamicTypeSize()));
        label->setText(index.data(ChatMessageListModel::AnswerRole).toString());
    }
}

void ChatBubbleDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    editor->setGeometry(bubbleGeometry(option.rect, index).answer.adjusted(0, 0, 2, 0));
}

} // namespace nuvra
