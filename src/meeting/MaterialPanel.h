#pragma once

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace nuvra {

// The floating chrome of the main window's prompts, banners and ready bar: the window colour,
// slightly see-through so the live panels show behind it, in a rounded rectangle with a soft drop
// shadow. Lays out nothing itself; its owner gives it a layout, and its controls their look from
// StyleKit.
class MaterialPanel : public QWidget {
    Q_OBJECT

public:
    struct Shadow {
        double opacity = 0.12;
        double blur = 8;
        double offsetY = 3;
    };

    MaterialPanel(double cornerRadius, Shadow shadow, QWidget* parent = nullptr);

    // The recording screen's banners share one frame: a panel inset in a see-through strip across
    // the window, its symbol, text and buttons in one row.
    struct Banner {
        QVBoxLayout* place;
        MaterialPanel* panel;
        QHBoxLayout* row;
    };
    static Banner banner(QWidget& owner);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
};

} // namespace nuvra
