#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace nuvra {

// A symbol that breathes: drawn in its colour at an opacity that rises from 0.15 to 0.4 and falls
// back, 2.5 s each way, from when it is first shown; paused while hidden.
class BreathingIcon : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool breathing READ breathing NOTIFY breathingChanged)
    Q_PROPERTY(qreal iconOpacity READ iconOpacity)

public:
    static constexpr qreal faintest = 0.15;
    static constexpr qreal strongest = 0.4;
    static constexpr int breathMs = 2500;

    BreathingIcon(const QString& symbolName, const QColor& color, int size, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    QColor color() const { return m_color; }
    int iconSize() const { return m_size; }
    bool breathing() const { return m_breathing; }
    qreal iconOpacity() const { return m_opacity; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void breathingChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_symbolName;
    QColor m_color;
    int m_size;
    QIcon m_icon;
    bool m_breathing = false;
    qreal m_opacity = faintest;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace nuvra
