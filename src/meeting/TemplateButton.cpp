/*
 * Draws a meeting kind as a tile whose whole look follows one number between unselected and
 * selected. A change of selection sets the flag at once and lets an animation move that number,
 * with a repaint at each value. Painting reads the number rather than the flag, so colours,
 * shadow, border and font weight stay in step. The static name and symbol lookups feed both the
 * constructor and the painting.
 */
#include "meeting/TemplateButton.h"

#include "meeting/MaterialPanel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace nuvra {

namespace {

constexpr qreal cornerRadius = 10;
constexpr int symbolSide = 18;
constexpr int selectionMs = 200;

// Blends each channel, alpha included, in a straight line: red 0.2 toward 0.6 at 0.25 gives 0.3.
// An amount of 0 returns `from` and 1 returns `to`.
QColor mixed(const QColor& from, const QColor& to, qreal amount) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * amount));
}

} // namespace

// The look starts at its end state, so a tile created as selected appears that way without easing
// in.
TemplateButton::TemplateButton(MeetingTemplate meetingTemplate, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_template(meetingTemplate)
    , m_selected(isSelected)
    , m_selection(isSelected ? 1 : 0) {
    m_selectionAnimation.setDuration(selectionMs);
    // This curve does not overshoot, which keeps `m_selection` within 0 to 1, the range the blends
    // and the border width count on.
    m_selectionAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_selectionAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_selection = value.toReal();
        update();
    });
    setObjectName(QStringLiteral("templateButton_") + rawValue(meetingTemplate));
    // paintEvent draws this text, so the visible name comes from here.
    setText(displayName(meetingTemplate));
    // The longer name gives a screen reader context that a bare "1:1" lacks.
    setAccessibleName(displayName(meetingTemplate) + QStringLiteral(" meeting template"));
    setToolTip(displayName(meetingTemplate));
    SymbolIcon::tag(this, symbolName(meetingTemplate));
    setCursor(Qt::PointingHandCursor);
    // A mouse click does not take the focus, so clicking a tile does not bring up the dotted focus
    // outline.
    setFocusPolicy(Qt::TabFocus);
    // Tile plus margins: 72 + 8 by 56 + 8, so 80 by 64.
    setFixedSize(sizeHint());
}

// Repeating the current state returns early and leaves a running change undisturbed. The new flag
// is readable at once, while the look catches up.
void TemplateButton::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_selectionAnimation.stop();
    // From wherever an unfinished change left the look, so a quick second press does not jump.
    m_selectionAnimation.setStartValue(m_selection);
    m_selectionAnimation.setEndValue(selected ? 1.0 : 0.0);
    // Nobody would see a hidden tile ease, so it takes the end look directly and is already right
    // when it is next shown.
    if (isVisible()) {
        m_selectionAnimation.start();
    } else {
        m_selection = selected ? 1 : 0;
        update();
    }
}

// The switch has no default, which lets a compiler warn about a kind without a case; such a value
// gets an empty string.
QString TemplateButton::displayName(MeetingTemplate meetingTemplate) {
    switch (meetingTemplate) {
    case MeetingTemplate::general:
        return QStringLiteral("General");
    case MeetingTemplate::oneOnOne:
        return QStringLiteral("1:1");
    case MeetingTemplate::standup:
        return QStringLiteral("Standup");
    case MeetingTemplate::brainstorm:
        return QStringLiteral("Brainstorm");
    case MeetingTemplate::interview:
        return QStringLiteral("Interview");
    case MeetingTemplate::training:
        return QStringLiteral("Training");
    }
    return {};
}

QString TemplateButton::symbolName(MeetingTemplate meetingTemplate) {
    switch (meetingTemplate) {
    case MeetingTemplate::general:
        return QStringLiteral("person.3.fill");
    case MeetingTemplate::oneOnOne:
        return QStringLiteral("person.2.fill");
    case MeetingTemplate::standup:
        return QStringLiteral("list.bullet.clipboard.fill");
    case MeetingTemplate::brainstorm:
        return QStringLiteral("lightbulb.fill");
    case MeetingTemplate::interview:
        return QStringLiteral("person.text.rectangle.fill");
    case MeetingTemplate::training:
        return QStringLiteral("graduationcap.fill");
    }
    return {};
}

// The tile with a margin around it for the selected tile's shadow, which falls 2 down and blurs 6.
QSize TemplateButton::sizeHint() const {
    return tileSize + QSize(2 * shadowMargin, 2 * shadowMargin);
}

// Paints from back to front: shadow, fill, pressed tint, border, focus outline, then symbol and
// name. The fills are translucent, so this order shapes the result.
void TemplateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = NuvraTheme::accent();
    const QColor primary = palette().color(QPalette::WindowText);
    const QRectF tile(QPointF(shadowMargin, shadowMargin), QSizeF(tileSize));

    const qreal selection = m_selection;
    if (selection > 0) {
        // A soft shadow made of a few widening, fading outlines: accent at 15 %, 6 of blur, 2 down.
        painter.setPen(Qt::NoPen);
        // The layers overlap, so the shade is densest near the tile and fades outward. Six layers
        // at a sixth of the strength add up to just under 15 % where they all cover, and each
        // scales with the selection so the shadow fades in.
        for (int step = 6; step >= 1; --step) {
            QColor shade = NuvraTheme::withOpacity(accent, 0.15 / 6.0 * selection);
            painter.setBrush(shade);
            const qreal grow = step * 0.5;
            painter.drawRoundedRect(tile.translated(0, 2).adjusted(-grow, -grow, grow, grow),
                                    cornerRadius + grow, cornerRadius + grow);
        }
    }

    QPainterPath shape;
    shape.addRoundedRect(tile, cornerRadius, cornerRadius);
    painter.fillPath(shape, mixed(NuvraTheme::withOpacity(primary, 0.03),
                                  NuvraTheme::withOpacity(accent, 0.12), selection));
    // Laid over the blended fill, so a press shows on selected and unselected tiles alike.
    if (isDown())
        painter.fillPath(shape, NuvraTheme::withOpacity(primary, 0.05));

    // The border lies inside the tile.
    const qreal borderWidth = 0.5 + selection;
    QPen border(
        mixed(NuvraTheme::withOpacity(primary, 0.12 * 0.6), NuvraTheme::withOpacity(accent, 0.6), selection),
        borderWidth);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving the path in by half the width keeps the outer edge
    // on the tile's. At full selection the width is 1.5, the inset 0.75 and the radius 9.25.
    const qreal inset = borderWidth / 2;
    painter.drawRoundedRect(tile.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                            cornerRadius - inset);
    if (hasFocus()) {
        painter.setPen(QPen(NuvraTheme::withOpacity(accent, 0.8), 1, Qt::DotLine));
        painter.drawRoundedRect(tile.adjusted(2, 2, -2, -2), cornerRadius - 2, cornerRadius - 2);
    }

    // Symbol and name, 6 apart, centred together in the tile.
    const QFont font = StyleKit::font(TextStyle::subheadline, this->font(),
                                      selection >= 0.5 ? QFont::DemiBold : QFont::Normal);
    // Measured after the weight is chosen, since the weight switches at the halfway point instead
    // of blending and the layout must match the font drawn.
    const QFontMetricsF metrics(font);
    const qreal contentHeight = symbolSide + 6 + metrics.height();
    // With a text height of 16 the content is 40 tall, which leaves 8 above it in the tile and
    // puts `top` at 12 in the widget.
    const qreal top = tile.top() + (tile.height() - contentHeight) / 2;
    const QColor secondary = StyleKit::secondaryText(palette());
    const QRect symbolRect(int(tile.center().x() - symbolSide / 2.0), int(top), symbolSide, symbolSide);
    SymbolIcon::icon(symbolName(m_template), mixed(secondary, accent, selection)).paint(&painter, symbolRect);

    painter.setFont(font);
    painter.setPen(mixed(secondary, primary, selection));
    // Two pixels are kept free on each side, leaving 68 for the name.
    const QRectF nameRect(tile.left() + 2, top + symbolSide + 6, tile.width() - 4, metrics.height());
    painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop, text());
}

} // namespace nuvra
