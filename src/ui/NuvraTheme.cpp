#include "ui/NuvraTheme.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace nuvra {

namespace {

// The colour the design calls primary: the text colour of the appearance shown.
QColor primary(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

// The desktop has no serif or rounded system design of its own; the fontconfig aliases pick the
// user's serif face, and the rounded one falls back to the general face.
QFont systemFont(qreal pointSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QFont serifFont(qreal pointSize, QFont::Weight weight) {
    QFont font = systemFont(pointSize, weight);
    font.setFamilies({QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    return font;
}

QPalette paletteOf(const QColor& window, const QColor& text, const QColor& base, const QColor& alternate,
                   const QColor& button, const QColor& highlight, const QColor& disabledText) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, highlight);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

} // namespace

QPalette NuvraTheme::lightPalette() {
    return paletteOf(QColor(0xf5, 0xf5, 0xf7), QColor(0x1d, 0x1d, 0x1f), Qt::white, QColor(0xf0, 0xf0, 0xf2),
                     QColor(0xe8, 0xe8, 0xed), QColor(0x0a, 0x84, 0xff), QColor(0x8e, 0x8e, 0x93));
}

QPalette NuvraTheme::darkPalette() {
    return paletteOf(QColor(0x1e, 0x1e, 0x20), QColor(0xf2, 0xf2, 0xf7), QColor(0x2c, 0x2c, 0x2e),
                     QColor(0x33, 0x33, 0x36), QColor(0x3a, 0x3a, 0x3c), QColor(0x0a, 0x84, 0xff),
                     QColor(0x8e, 0x8e, 0x93));
}

QColor NuvraTheme::accent() {
    static const QColor color = QColor::fromRgbF(1.0f, 0.23f, 0.19f);
    return color;
}

QColor NuvraTheme::accentDeep() {
    static const QColor color = QColor::fromRgbF(0.84f, 0.19f, 0.16f);
    return color;
}

QLinearGradient NuvraTheme::accentGradient(qreal width) {
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, accent());
    gradient.setColorAt(1, accentDeep());
    return gradient;
}

QColor NuvraTheme::recordingRed() {
    static const QColor color = QColor::fromRgbF(1.0f, 0.23f, 0.19f);
    return color;
}

QColor NuvraTheme::teal() {
    static const QColor color = QColor::fromRgbF(0.28f, 0.78f, 0.74f);
    return color;
}

QColor NuvraTheme::blue() {
    static const QColor color = QColor::fromRgbF(0.4f, 0.6f, 0.95f);
    return color;
}

QColor NuvraTheme::green() {
    static const QColor color = QColor::fromRgbF(0.3f, 0.78f, 0.52f);
    return color;
}

QColor NuvraTheme::purple() {
    static const QColor color = QColor::fromRgbF(0.68f, 0.42f, 0.92f);
    return color;
}

QColor NuvraTheme::cardFill(const QPalette& palette) {
    return NuvraTheme::withOpacity(primary(palette), 0.035);
}

QColor NuvraTheme::cardStroke(const QPalette& palette) {
    return NuvraTheme::withOpacity(primary(palette), 0.08);
}

QColor NuvraTheme::subtleFill(const QPalette& palette) {
    return NuvraTheme::withOpacity(primary(palette), 0.03);
}

QColor NuvraTheme::windowBackground(const QPalette& palette) {
    return windowBackground(isDark(palette));
}

QColor NuvraTheme::windowBackground(bool dark) {
    static const QColor darkValue = QColor::fromRgbF(0.031f, 0.031f, 0.039f);
    static const QColor lightValue = QColor::fromRgbF(0.973f, 0.969f, 0.957f);
    return dark ? darkValue : lightValue;
}

QColor NuvraTheme::separator() {
    return withOpacity(QColor(128, 128, 128), 0.3);
}

bool NuvraTheme::isDark(const QPalette& palette) {
    // Comparing with the text rather than a fixed threshold also counts high-contrast dark
    // palettes (black window, white text) as dark.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

const QList<QColor>& NuvraTheme::speakerPalette() {
    static const QList<QColor> palette{
        QColor::fromRgbF(0.4f, 0.64f, 0.95f),  QColor::fromRgbF(0.32f, 0.8f, 0.55f),
        QColor::fromRgbF(0.95f, 0.62f, 0.28f), QColor::fromRgbF(0.68f, 0.45f, 0.88f),
        QColor::fromRgbF(0.4f, 0.75f, 0.72f),
    };
    return palette;
}

int NuvraTheme::speakerSlot(const QString& speaker) {
    // The raw recognition labels, compared exactly: a speaker the user renamed keeps its colour.
    if (speaker == QLatin1String("You"))
        return 0;
    if (speaker == QLatin1String("Speaker 2"))
        return 1;
    if (speaker == QLatin1String("Speaker 3"))
        return 2;
    if (speaker == QLatin1String("Speaker 4"))
        return 3;
    return 4;
}

QColor NuvraTheme::speakerColor(const QString& speaker) {
    return speakerPalette().at(speakerSlot(speaker));
}

QFont NuvraTheme::titleFont() {
    static const QFont font = serifFont(34, QFont::ExtraLight);
    return font;
}

QFont NuvraTheme::subtitleFont() {
    static const QFont font = serifFont(16, QFont::Normal);
    return font;
}

QFont NuvraTheme::sectionTitleFont() {
    static const QFont font = systemFont(14, QFont::DemiBold);
    return font;
}

QFont NuvraTheme::timestampFont() {
    static const QFont font = [] {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(11);
        mono.setWeight(QFont::Normal);
        mono.setStyleHint(QFont::Monospace);
        return mono;
    }();
    return font;
}

QFont NuvraTheme::badgeFont() {
    static const QFont font = systemFont(10, QFont::DemiBold);
    return font;
}

QColor NuvraTheme::categoryColor(int categoryIndex) {
    switch (categoryIndex) {
    case 1:
        return green();
    case 2:
        return purple();
    default:
        return blue();
    }
}

QColor NuvraTheme::withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace nuvra
