#pragma once

#include "panels/PanelListDelegate.h"

namespace nuvra {

// Draws one utterance of the compact window's transcript (an UtteranceListModel in a flat tree view):
// "[62:05]" in the mono caption, the raw speaker label in its colour, then the text, wrapped.
// Main thread.
class CompactTranscriptDelegate : public PanelListDelegate {
    Q_OBJECT

public:
    static constexpr int sidePadding = 12;
    static constexpr int rowGap = 4;
    static constexpr int itemGap = 4;

    CompactTranscriptDelegate(AppSettings& settings, QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Columns {
        QString stamp;
        QString speaker;
        int stampWidth = 0;
        int speakerWidth = 0;
        int textLeft = 0;
        int textWidth = 0;
    };
    Columns columns(const QModelIndex& index, int left, int right) const;
};

} // namespace nuvra
