#pragma once

#include "core/DynamicTypeSize.h"

#include <QStyledItemDelegate>

class QAbstractItemView;
class QPainterPath;

namespace nuvra {

class AppSettings;

// What the live panels' list delegates stand on. Each draws its rows itself, a row as wide as the
// list's viewport, measured and painted at the text size the settings hold at that moment (so a
// new size shows with the list's next layout) and in the colours of the list's palette.
// Main thread.
class PanelListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    PanelListDelegate(AppSettings& settings, QAbstractItemView* view);

    // Whether a row not measured at the list's present width yet has its height guessed from the
    // length of its words, rather than laid out line by line when asked: a MeasuredTreeView turns
    // it on and measures the rows itself. A delegate that does not guess measures every row.
    void setEstimatesUnmeasuredRows(bool estimates) { m_estimates = estimates; }
    // Whether the row's height at the list's present width is known, not a guess.
    virtual bool isMeasured(const QModelIndex&) const { return true; }
    // Lays the row out to know its height, unless known.
    virtual void measure(const QModelIndex&) const {}

protected:
    // Text set from the top left and wrapped at word boundaries.
    static constexpr int wrappedText = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

    static void paintSymbol(QPainter* painter, const QString& symbol, const QColor& tint, const QRect& box);
    // Fills a card with rounded corners and gives its outline.
    static QPainterPath fillCard(QPainter* painter, const QRect& card, int radius, const QColor& fill);
    // A tint along the card's leading edge that follows its rounded corners there, square on its
    // other side.
    static void paintLeadingBar(QPainter* painter, const QPainterPath& outline, const QRect& card,
                                qreal width, const QColor& tint);

    QAbstractItemView* view() const { return m_view; }
    DynamicTypeSize typeSize() const;
    const QPalette& palette() const;
    int rowWidth() const;
    bool estimatesUnmeasuredRows() const { return m_estimates; }

private:
    AppSettings& m_settings;
    QAbstractItemView* m_view;
    bool m_estimates = false;
};

} // namespace nuvra
