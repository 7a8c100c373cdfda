#pragma once

#include "panels/PanelListDelegate.h"

#include <QHash>
#include <QUuid>

namespace nuvra {

// Draws one utterance of the compact window's transcript (an UtteranceListModel in a
// MeasuredTreeView): "[62:05]" in the mono caption, the raw speaker label in its colour, then the
// text, wrapped. It remembers each row's height at the list's width, since the tree asks for every
// row's height whenever it lays out; a row it has not measured yet is guessed when the list says so.
// Main thread.
class CompactTranscriptDelegate : public PanelListDelegate {
    Q_OBJECT

public:
    static constexpr int sidePadding = 12;
    static constexpr int rowGap = 4;
    static constexpr int itemGap = 4;

    CompactTranscriptDelegate(AppSettings& settings, QAbstractItemView* view);

    // Forgets the measured heights, after a change of text size.
    void forgetHeights();

    bool isMeasured(const QModelIndex& index) const override;
    void measure(const QModelIndex& index) const override;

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
    struct MeasuredHeight {
        QString text;
        QString speaker;
        double timestamp = 0;
        int width = 0;
        int height = 0;
    };
    // What a guess of a row's height needs, worked out once per width and text size.
    struct Estimate {
        int width = -1;
        DynamicTypeSize typeSize{};
        qreal stampCharWidth = 0;
        qreal speakerCharWidth = 0;
        qreal textCharWidth = 0;
        int lineHeight = 0;
        int stampHeight = 0;
    };

    Columns columns(const QModelIndex& index, int left, int right) const;
    bool hasMeasured(const QModelIndex& index, int width) const;
    int laidOutHeight(const QModelIndex& index, int width) const;
    int estimatedHeight(const QModelIndex& index, int width) const;

    mutable QHash<QUuid, MeasuredHeight> m_heights;
    mutable Estimate m_estimate;
};

} // namespace nuvra
