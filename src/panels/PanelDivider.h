#pragma once

#include <QWidget>

namespace nuvra {

// The panels' one-pixel rule, in the primary colour at 15 %, as wide as its row.
class PanelDivider : public QWidget {
public:
    explicit PanelDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace nuvra
