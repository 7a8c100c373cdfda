#include "meeting/MaterialPanel.h"

#include "ui/SymbolIcon.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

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

void MaterialPanel::makeProminent(QPushButton* button, const QColor& tint) {
    button->setProperty("prominentTint", tint);
    const QColor pressed = tint.darker(115);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                         " border-radius: 6px; padding: %3px %4px; }"
                                         " QPushButton:pressed { background-color: %2; }"
                                         " QPushButton:disabled { background-color: %1; color: #ddd; }")
                              .arg(tint.name(), pressed.name())
                              .arg(button->property("controlPaddingV").toInt())
                              .arg(button->property("controlPaddingH").toInt()));
}

void MaterialPanel::makeSmall(QPushButton* button) {
    QFont font = button->font();
    font.setPointSizeF(std::max(font.pointSizeF() - 1.0, 7.0));
    button->setFont(font);
    button->setProperty("controlSize", QStringLiteral("small"));
    button->setProperty("controlPaddingV", 3);
    button->setProperty("controlPaddingH", 10);
}

void MaterialPanel::makeLarge(QPushButton* button) {
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() + 1.0);
    button->setFont(font);
    button->setProperty("controlSize", QStringLiteral("large"));
    button->setProperty("controlPaddingV", 6);
    button->setProperty("controlPaddingH", 14);
    button->setMinimumHeight(32);
}

QFont MaterialPanel::calloutFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 12.0 / 13.0);
    return font;
}

QFont MaterialPanel::captionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 10.0 / 13.0);
    return font;
}

QFont MaterialPanel::headlineFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor MaterialPanel::secondaryText(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

QLabel* MaterialPanel::symbolLabel(const QString& symbolName, const QColor& tint, QWidget* parent) {
    auto* label = new QLabel(parent);
    const int side = label->fontMetrics().height();
    label->setPixmap(
        SymbolIcon::icon(symbolName, tint).pixmap(QSize(side, side), label->devicePixelRatioF()));
    SymbolIcon::tag(label, symbolName);
    return label;
}

QColor MaterialPanel::orange() {
    return QColor(255, 165, 0);
}

} // namespace nuvra
