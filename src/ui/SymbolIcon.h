#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QWidget;

namespace nuvra {

// The design names its pictures by symbol ("waveform", "record.circle.fill", "calendar"). Here each
// maps to a freedesktop theme icon where the desktop has a fitting one, else to an SVG bundled
// with Nuvra; a symbol without either draws a plain circle so nothing is ever blank.
class SymbolIcon {
public:
    SymbolIcon() = delete;

    // The icon of a symbol; `tint` recolours the bundled drawings (theme icons keep their colours).
    static QIcon icon(const QString& symbolName, const QColor& tint = {});
    // Nuvra's own icon (":/nuvra/nuvra.svg"), for the windows and the menu-bar item.
    static QIcon applicationIcon();
    // Whether Nuvra bundles a drawing of the symbol.
    static bool hasBundledDrawing(const QString& symbolName);
    // Puts the symbol's name on a widget as the "symbolName" property, where tests read it.
    static void tag(QWidget* widget, const QString& symbolName);
    static QString symbolOf(const QWidget* widget);
};

} // namespace nuvra
