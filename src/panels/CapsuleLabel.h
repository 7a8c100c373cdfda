#pragma once

#include <QLabel>

namespace nuvra {

// The "Paused" mark: secondary text on a capsule of the secondary colour at 15 %.
class CapsuleLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace nuvra
