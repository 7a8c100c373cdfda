#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QPainter;
class QPointF;
class QSizeF;

namespace nuvra {

enum class DynamicTypeSize;

// The small capsule on a suggestion card that says how sure the model was: "High" from 0.8, "Med"
// from 0.5, "Low" below. Drawn by the card's delegate, not a widget of its own.
class ConfidenceBadge {
public:
    static constexpr qreal highFrom = 0.8;
    static constexpr qreal mediumFrom = 0.5;
    static constexpr int horizontalPadding = 5;
    static constexpr int verticalPadding = 1;

    explicit ConfidenceBadge(double confidence)
        : m_confidence(confidence) {}

    QString text() const;
    // Green, the accent, or the secondary text colour of the palette.
    QColor color(const QPalette& palette) const;
    QSizeF size(DynamicTypeSize typeSize) const;
    // Draws the capsule with its top-left corner at `topLeft`.
    void paint(QPainter* painter, const QPointF& topLeft, const QPalette& palette,
               DynamicTypeSize typeSize) const;

private:
    double m_confidence;
};

} // namespace nuvra
