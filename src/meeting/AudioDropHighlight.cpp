/*
 * Builds and paints the overlay for a dragged audio file. The constructor stacks a symbol, a
 * headline and the extensions line as child labels between two stretches; paintEvent then draws
 * the tint, the outline and the plate behind them, sizing the plate from where the layout put
 * those labels. The outline and plate take their colours at each paint, but the extensions label
 * keeps its colour in its own palette, so changeEvent has to renew it through applyQuietColour.
 */
#include "meeting/AudioDropHighlight.h"

#include "meeting/MaterialPanel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace nuvra {

namespace {

constexpr qreal highlightCornerRadius = 16;
constexpr qreal strokeWidth = 2;
constexpr int highlightSymbolSide = 40;

} // namespace

AudioDropHighlight::AudioDropHighlight(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dropHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAcceptDrops(false);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch(1);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("dropSymbol"));
    // Asks for a picture that fits the screen's pixel ratio: at ratio 2, a side of 40 is backed by
    // 80 pixels and stays sharp.
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("waveform.badge.plus"), NuvraTheme::accent())
                          .pixmap(QSize(highlightSymbolSide, highlightSymbolSide), devicePixelRatioF()));
    SymbolIcon::tag(symbol, QStringLiteral("waveform.badge.plus"));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* headline = new QLabel(QStringLiteral("Drop audio file to transcribe"), this);
    headline->setObjectName(QStringLiteral("dropHeadline"));
    headline->setFont(StyleKit::headline(headline->font()));
    QPalette accentText = headline->palette();
    accentText.setColor(QPalette::WindowText, NuvraTheme::accent());
    headline->setPalette(accentText);
    column->addWidget(headline, 0, Qt::AlignHCenter);

    auto* extensions = new QLabel(QStringLiteral(".wav  .m4a  .mp3  .caf"), this);
    extensions->setObjectName(QStringLiteral("dropExtensions"));
    extensions->setFont(StyleKit::caption(extensions->font()));
    column->addWidget(extensions, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Has to come after the extensions label is made and named, because applyQuietColour finds it
    // by that name.
    applyQuietColour();
}

void AudioDropHighlight::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The quieter line follows the light or dark appearance.
    if (event->type() == QEvent::PaletteChange)
        applyQuietColour();
}

void AudioDropHighlight::applyQuietColour() {
    auto* extensions = findChild<QLabel*>(QStringLiteral("dropExtensions"));
    if (!extensions)
        return;
    QPalette quiet = extensions->palette();
    // The colour comes from the overlay's palette, not the label's, whose text role already holds
    // the quiet colour of an earlier call.
    quiet.setColor(QPalette::WindowText, StyleKit::secondaryText(palette()));
    extensions->setPalette(quiet);
}

void AudioDropHighlight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = NuvraTheme::accent();
    // The stroke lies inside the edge.
    const qreal half = strokeWidth / 2;
    const QRectF edge = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath shape;
    // A stroke is centred on its path, so at width 2 the path runs 1 inside the widget with radius
    // 16 - 1 = 15. The stroke's outer edge then has radius 16 and is not clipped.
    shape.addRoundedRect(edge, highlightCornerRadius - half, highlightCornerRadius - half);
    painter.fillPath(shape, NuvraTheme::withOpacity(accent, 0.06));
    QPen dashed(accent, strokeWidth);
    // A pen's dash pattern counts in pen widths: 8 on and 4 off.
    dashed.setDashPattern({8 / strokeWidth, 4 / strokeWidth});
    painter.setPen(dashed);
    painter.drawPath(shape);

    // The screen's own form lies under the middle of the highlight; a plate of the window's colour
    // keeps the three lines readable over it.
    const QRectF plate = QRectF(childrenRect()).adjusted(-28, -18, 28, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NuvraTheme::withOpacity(NuvraTheme::windowBackground(palette()), 0.9));
    painter.drawRoundedRect(plate, 14, 14);
}

} // namespace nuvra
