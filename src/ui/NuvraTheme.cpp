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

// Every role of every group is set: a role left out takes the toolkit's light defaults, which in the
// dark appearance drew bevels, check boxes and the etch under disabled text in white.
struct PaletteColors {
    QColor window;
    QColor text;
    QColor base;
    QColor alternate;
    QColor button;
    QColor highlight;
    QColor disabledText;
    // The bevel shades around the button colour, lightest to darkest.
    QColor light;
    QColor midlight;
    QColor mid;
    QColor dark;
    QColor shadow;
};

QPalette paletteOf(const PaletteColors& colors) {
    QPalette palette;
    palette.setColor(QPalette::Window, colors.window);
    palette.setColor(QPalette::WindowText, colors.text);
    palette.setColor(QPalette::Base, colors.base);
    palette.setColor(QPalette::AlternateBase, colors.alternate);
    palette.setColor(QPalette::ToolTipBase, colors.base);
    palette.setColor(QPalette::ToolTipText, colors.text);
    palette.setColor(QPalette::PlaceholderText, colors.disabledText);
    palette.setColor(QPalette::Text, colors.text);
    palette.setColor(QPalette::Button, colors.button);
    palette.setColor(QPalette::ButtonText, colors.text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Highlight, colors.highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, colors.highlight);
    palette.setColor(QPalette::LinkVisited, colors.highlight.darker(120));
    palette.setColor(QPalette::Light, colors.light);
    palette.setColor(QPalette::Midlight, colors.midlight);
    palette.setColor(QPalette::Mid, colors.mid);
    palette.setColor(QPalette::Dark, colors.dark);
    palette.setColor(QPalette::Shadow, colors.shadow);

    // Disabled: the text dimmed, nothing accented, and no light etch under the text (the style draws
    // one in the Light colour), which on a dark menu made a disabled item read as enabled.
    for (const auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
          QPalette::HighlightedText, QPalette::Link, QPalette::LinkVisited, QPalette::BrightText})
        palette.setColor(QPalette::Disabled, role, colors.disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, colors.mid);
    palette.setColor(QPalette::Disabled, QPalette::Light, colors.window);
    return palette;
}

} // namespace

QPalette NuvraTheme::lightPalette() {
    PaletteColors colors;
    colors.window = QColor(0xf5, 0xf5, 0xf7);
    colors.text = QColor(0x1d, 0x1d, 0x1f);
    colors.base = Qt::white;
    colors.alternate = QColor(0xf0, 0xf0, 0xf2);
    colors.button = QColor(0xe8, 0xe8, 0xed);
    colors.highlight = QColor(0x0a, 0x84, 0xff);
    colors.disabledText = QColor(0x8e, 0x8e, 0x93);
    colors.light = Qt::white;
    colors.midlight = QColor(0xf2, 0xf2, 0xf6);
    colors.mid = QColor(0xc7, 0xc7, 0xcc);
    colors.dark = QColor(0xae, 0xae, 0xb2);
    colors.shadow = QColor(0x6e, 0x6e, 0x73);
    return paletteOf(colors);
}

QPalette NuvraTheme::darkPalette() {
    PaletteColors colors;
    colors.window = QColor(0x1e, 0x1e, 0x20);
    colors.text = QColor(0xf2, 0xf2, 0xf7);
    colors.base = QColor(0x2c, 0x2c, 0x2e);
    colors.alternate = QColor(0x33, 0x33, 0x36);
    colors.button = QColor(0x3a, 0x3a, 0x3c);
    colors.highlight = QColor(0x0a, 0x84, 0xff);
    colors.disabledText = QColor(0x8e, 0x8e, 0x93);
    // Lighter than the button, but far below the text, so that outlines show without glaring.
    colors.light = QColor(0x63, 0x63, 0x66);
    colors.midlight = QColor(0x48, 0x48, 0x4a);
    colors.mid = QColor(0x2a, 0x2a, 0x2c);
    colors.dark = QColor(0x16, 0x16, 0x18);
    colors.shadow = Qt::black;
    return paletteOf(colors);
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
