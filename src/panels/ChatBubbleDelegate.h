#pragma once

#include "panels/SelectableTextDelegate.h"

namespace nuvra {

// Draws one live-chat exchange (a ChatMessageListModel row) as a bubble: the question beside the
// person mark, the answer beside the brain mark, both wrapped, on the subtle card fill. The answer
// becomes selectable through a read-only editor that the panel opens on the row under the pointer.
// Main thread.
class ChatBubbleDelegate : public SelectableTextDelegate {
    Q_OBJECT

public:
    static constexpr int sidePadding = 12;
    static constexpr int bubbleGap = 8;
    static constexpr int bubblePadding = 8;
    static constexpr int bubbleRadius = 8;
    static constexpr int markSpacing = 6;
    static constexpr int rowSpacing = 4;

    struct BubbleGeometry {
        QRect bubble;
        QRect questionMark;
        QRect question;
        QRect answerMark;
        QRect answer;
    };

    ChatBubbleDelegate(AppSettings& settings, QAbstractItemView* view);

    BubbleGeometry bubbleGeometry(const QRect& rowRect, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QString selectableText(const QModelIndex& index) const override;
    QRect selectableTextRect(const QRect& rowRect, const QModelIndex& index) const override;
};

} // namespace nuvra
