#pragma once

#include <QWidget>

class QHBoxLayout;

namespace nuvra {

// The bar around the header row of a live panel, so that the columns of the live split have
// headers of one height and tint: the row padded 16 across and 10 down, at least 44 high (centred
// in it; a taller row makes the bar grow), on the theme's header fill. It draws no divider; the
// panel puts its own below it. Put the header's controls into row().
class PanelHeaderBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 16;
    static constexpr int verticalPadding = 10;
    static constexpr int minimumBarHeight = 44;

    explicit PanelHeaderBar(QWidget* parent = nullptr);

    QHBoxLayout* row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row = nullptr;
};

} // namespace nuvra
