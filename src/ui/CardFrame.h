#pragma once

#include <QColor>
#include <QFrame>

namespace nuvra {

// The card look of Nuvra's sections: content padded by 16 on a rounded rectangle (radius 10)
// filled with the theme's card fill and edged inside with its card stroke (0.5 wide). A card with
// an accent shows a 3-wide bar of that colour (0.7 opaque) along its leading edge, its outer
// corners following the card's. Put the content into the frame's layout as usual.
class CardFrame : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor accent READ accent WRITE setAccent)

public:
    static constexpr int padding = 16;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal accentBarWidth = 3;

    explicit CardFrame(QWidget* parent = nullptr);
    // An invalid colour means no accent bar.
    explicit CardFrame(const QColor& accent, QWidget* parent = nullptr);

    QColor accent() const { return m_accent; }
    void setAccent(const QColor& accent);
    bool hasAccent() const { return m_accent.isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
};

} // namespace nuvra
