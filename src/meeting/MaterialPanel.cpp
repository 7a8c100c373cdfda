/*
 * Paints a translucent rounded panel under a drop shadow, and builds the frame that banners share.
 * The fill is read from the palette at each paint, so it follows a change of appearance.
 */
#include "meeting/MaterialPanel.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// How much of the window colour covers what lies behind the panel.
constexpr double materialOpacity = 0.85;

} // namespace

MaterialPanel::MaterialPanel(double cornerRadius, Shadow shadow, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setColor(QColor::fromRgbF(0, 0, 0, static_cast<float>(shadow.opacity)));
    effect->setBlurRadius(shadow.blur);
    effect->setOffset(0, shadow.offsetY);
    setGraphicsEffect(effect);
}

void MaterialPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(static_cast<float>(materialOpacity));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, fill);
}

// Installs the outer layout on `owner`, which must not have one yet. The caller fills `row` and
// then adds `panel` to `place` itself, choosing the alignment.
MaterialPanel::Banner MaterialPanel::banner(QWidget& owner) {
    owner.setAttribute(Qt::WA_TranslucentBackground);
    Banner banner{};
    banner.place = new QVBoxLayout(&owner);
    // A blur of 8 shifted down by 3 reaches 5 above the panel and 11 below, within these margins
    // of 8 and 12.
    banner.place->setContentsMargins(16, 8, 16, 12);
    banner.panel = new MaterialPanel(10, Shadow{0.12, 8, 3}, &owner);
    banner.panel->setObjectName(QStringLiteral("panel"));
    banner.row = new QHBoxLayout(banner.panel);
    banner.row->setContentsMargins(16, 10, 16, 10);
    banner.row->setSpacing(10);
    return banner;
}

} // namespace nuvra
