#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QList>
#include <QPalette>
#include <QString>

class QWidget;

namespace nuvra {

// Nuvra's named colours, palettes, fonts and card look; every window draws with these except the PDF
// summary page. Colours "on primary" are the palette's text colour at an opacity, so they follow the
// light or dark appearance the application shows (AppearanceApplier sets the palette). The text
// roles, the type scale, the button styles and the widgets' looks made from all of these are
// StyleKit's. Everything is made once on first use and shared; main thread or not, reading is safe.
class NuvraTheme {
public:
    NuvraTheme() = delete;

    // The colour at the given opacity, whatever opacity it had: the design's "colour at 0.06".
    static QColor withOpacity(QColor color, qreal opacity);

    static QColor accent();     // 1.0, 0.23, 0.19
    static QColor accentDeep(); // 0.84, 0.19, 0.16
    // accent to accentDeep, leading to trailing, across `width` pixels.
    static QLinearGradient accentGradient(qreal width);
    static QColor recordingRed(); // same value as accent, a constant of its own
    static QColor teal();
    static QColor blue();
    static QColor green();
    static QColor purple();
    // The palette's text colour at 0.035, 0.08 and 0.03.
    static QColor cardFill(const QPalette& palette);
    static QColor cardStroke(const QPalette& palette);
    static QColor subtleFill(const QPalette& palette);
    static QColor windowBackground(const QPalette& palette);
    static QColor windowBackground(bool dark);
    // The thin lines between parts of a window: a grey at 0.3, which reads as a faint rule on either
    // appearance's background.
    static QColor separator();
    // The application's light and dark palettes, which AppearanceApplier puts into effect.
    static QPalette lightPalette();
    static QPalette darkPalette();
    // Whether a palette is a dark appearance (its window colour is darker than its text).
    static bool isDark(const QPalette& palette);

    static const QList<QColor>& speakerPalette();
    // "You", "Speaker 2", "Speaker 3", "Speaker 4" give slots 0 to 3 (exact text); anything else 4.
    static QColor speakerColor(const QString& speaker);
    static int speakerSlot(const QString& speaker);

    static QFont titleFont();        // 34 pt, ultra-light, serif
    static QFont subtitleFont();     // 16 pt, regular, serif
    static QFont sectionTitleFont(); // 14 pt, semibold
    static QFont timestampFont();    // 11 pt, regular, monospaced
    static QFont badgeFont();        // 10 pt, semibold, rounded

    // The names some windows know these by.
    static QColor background(const QPalette& palette) { return windowBackground(palette); }
    static QColor headerFill(const QPalette& palette) { return subtleFill(palette); }
    static QFont monoCaption() { return timestampFont(); }
    static QFont displayFont() { return titleFont(); }
    static QFont serifBodyFont() { return subtitleFont(); }

    // The category colours: question blue, fact green, connection purple.
    static QColor categoryColor(int categoryIndex);
};

} // namespace nuvra
