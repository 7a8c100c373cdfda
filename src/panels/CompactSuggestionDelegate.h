#pragma once

#include "panels/PanelListDelegate.h"

class QTreeView;

namespace nuvra {

// Draws the compact window's suggestion list (a SuggestionListModel in a tree view): a section
// row is the category's header (chevron, symbol, "Question (3)"), a suggestion row a display-only
// card: the category's symbol, the text wrapped to as many lines as it needs and its age, on the
// card fill with the category's tint along its leading edge. Main thread.
class CompactSuggestionDelegate : public PanelListDelegate {
    Q_OBJECT

public:
    // Each row stands this far from the list's sides, and half the gap from its neighbours.
    static constexpr int sidePadding = 12;
    static constexpr int rowGap = 4;
    static constexpr int cardPadding = 8;
    static constexpr int cardRadius = 8;
    static constexpr qreal accentBarWidth = 2.5;
    static constexpr int symbolColumn = 14;

    CompactSuggestionDelegate(AppSettings& settings, QTreeView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintSection(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintSuggestion(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const;
    int textWidth() const;
    QTreeView* tree() const;
};

} // namespace nuvra
