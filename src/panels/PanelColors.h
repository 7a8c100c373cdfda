#pragma once

#include "ui/NuvraTheme.h"

#include <QPalette>

namespace nuvra {

// The text's levels of emphasis in the live panels: the palette's text colour, and that colour
// faded for secondary and tertiary matter, so they follow the light or dark appearance.
struct PanelColors {
    static QColor primary(const QPalette& palette) { return palette.color(QPalette::WindowText); }
    static QColor secondary(const QPalette& palette) {
        return NuvraTheme::withOpacity(primary(palette), 0.55);
    }
    static QColor tertiary(const QPalette& palette) { return NuvraTheme::withOpacity(primary(palette), 0.3); }
    static QColor onPrimary(const QPalette& palette, qreal opacity) {
        return NuvraTheme::withOpacity(primary(palette), opacity);
    }
};

} // namespace nuvra
