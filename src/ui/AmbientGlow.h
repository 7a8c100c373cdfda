#pragma once

#include <QColor>
#include <QWidget>

namespace nuvra {

// A soft coloured halo behind an icon: a circle of `radius` filled with a radial gradient from the
// colour (0.45 opaque in a light appearance, 0.25 in a dark one) at its centre to nothing at its
// edge, softened by a blur of 20. The widget is a square of 2 × (radius + blur) so the blur has
// room; it has no animation and takes no pointer events. Lay an icon over it, for example as a
// child centred by a layout.
class AmbientGlow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius)
    Q_PROPERTY(qreal centerOpacity READ centerOpacity)

public:
    static constexpr qreal blurRadius = 20;

    AmbientGlow(const QColor& color, qreal radius, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    // The opacity of the colour at the centre, which follows the palette's appearance.
    qreal centerOpacity() const;
    static qreal centerOpacity(bool dark) { return dark ? 0.25 : 0.45; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    qreal m_radius;
};

} // namespace nuvra
