#pragma once

#include "core/DynamicTypeSize.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <functional>
#include <type_traits>

class QAbstractButton;
class QLabel;
class QMessageBox;
class QPainter;
class QPushButton;
class QWidget;

namespace nuvra {

// The named text sizes, from the desktop text styles the design was drawn with (a 13-point body).
enum class TextStyle {
    largeTitle,
    title3,
    headline,
    body,
    callout,
    subheadline,
    caption,
    caption2,
    monoCaption
};

// How strongly a text or symbol stands out: the palette's text colour, faded for quieter matter.
enum class TextRole { primary, secondary, tertiary };

// How every window looks, in one place: the colour roles beside NuvraTheme's named colours, the one
// type scale, the spacing steps and the button styles, and the style sheets and tinted symbols made
// from them.
//
// A colour baked into a style sheet or a symbol's picture stays what it was when the widget was made,
// and a change between light and dark left such widgets unreadable. So a widget takes its look from
// here with the set...() calls, which work it out from the palette it inherits now and again at every
// palette change (a change of appearance reaches every widget as QEvent::PaletteChange). A later
// set...() of the same kind on the same widget replaces the earlier one. Main thread only.
class StyleKit {
public:
    StyleKit() = delete;

    // A colour worked out from a palette: a named colour whatever the appearance, a text role, or any
    // function of the palette.
    class Tint {
    public:
        Tint(const QColor& color);
        Tint(Qt::GlobalColor color);
        Tint(TextRole role, qreal opacity = 1.0);
        template <typename Function,
                  typename = std::enable_if_t<std::is_invocable_r_v<QColor, Function, const QPalette&>>>
        Tint(Function function)
            : m_color(std::move(function)) {}

        QColor on(const QPalette& palette) const { return m_color(palette); }

    private:
        std::function<QColor(const QPalette&)> m_color;
    };

    // Colour roles. Secondary and tertiary are the text colour at 0.6 and 0.3.
    static QColor textColor(const QPalette& palette, TextRole role);
    static QColor primaryText(const QPalette& palette) { return textColor(palette, TextRole::primary); }
    static QColor secondaryText(const QPalette& palette) { return textColor(palette, TextRole::secondary); }
    static QColor tertiaryText(const QPalette& palette) { return textColor(palette, TextRole::tertiary); }
    // The text colour at any opacity, for fills and strokes that follow the appearance.
    static QColor onPrimary(const QPalette& palette, qreal opacity);
    // The platform's orange: warnings, a missing consent, the legal reminder.
    static QColor orange();
    // The thin rule between parts of a window.
    static QColor separator();
    // A named colour used for text or a symbol on the window, made darker (or lighter) toward the text
    // colour until it stands out from the window at least 3.5 to 1: the named colours are bright, and
    // some of them all but vanish on the light window.
    static Tint legible(const QColor& color);
    // A colour's relative luminance (WCAG 2): 0 for black, 1 for white.
    static qreal luminance(const QColor& color);
    // The contrast ratio of two colours (WCAG 2): 1 for the same colour, 21 for black on white.
    static qreal contrast(const QColor& one, const QColor& other);

    // The type scale. `body` is the font the others are sized against: a widget's own font, or, for
    // the live panels, the application font scaled by the user's text size.
    static qreal ratio(TextStyle style);
    static QFont font(TextStyle style, const QFont& body);
    static QFont font(TextStyle style, const QFont& body, QFont::Weight weight);
    static QFont font(TextStyle style, DynamicTypeSize size);
    static QFont font(TextStyle style, DynamicTypeSize size, QFont::Weight weight);
    // How much larger than medium a text size draws (medium 1).
    static qreal scale(DynamicTypeSize size);
    static QFont largeTitle(const QFont& body) { return font(TextStyle::largeTitle, body); }
    static QFont title3(const QFont& body) { return font(TextStyle::title3, body); }
    static QFont headline(const QFont& body) { return font(TextStyle::headline, body); }
    static QFont callout(const QFont& body) { return font(TextStyle::callout, body); }
    static QFont subheadline(const QFont& body) { return font(TextStyle::subheadline, body); }
    static QFont caption(const QFont& body) { return font(TextStyle::caption, body); }
    static QFont caption2(const QFont& body) { return font(TextStyle::caption2, body); }
    // Gives a widget the style's size (and weight) against its own font.
    static void setTextStyle(QWidget* widget, TextStyle style);

    // A small capsule filled with the theme's subtle fill around `text` in the secondary colour,
    // padded by the given margins; its size is capsuleSize().
    static QSizeF capsuleSize(const QString& text, const QFont& font, qreal horizontalPadding,
                              qreal verticalPadding);
    static void paintCapsule(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font,
                             const QPalette& palette);

    // The spacing steps, in pixels.
    static constexpr int spacingTiny = 2;
    static constexpr int spacingSmall = 4;
    static constexpr int spacingCompact = 6;
    static constexpr int spacingRegular = 8;
    static constexpr int spacingMedium = 12;
    static constexpr int spacingLarge = 16;
    static constexpr int spacingWide = 20;

    // Buttons. Prominent: filled with a tint, white text, the main action of a bar or notice (small
    // sits in one-line banners, large in the ready bar). Bordered: the plain button beside it, in the
    // palette's button colours. Link: text only, in a colour. A prominent button whose "controlPaddingV"
    // and "controlPaddingH" properties are set takes those paddings over its size's.
    enum class ControlSize { small, regular, large };
    static void makeProminent(QPushButton* button, const QColor& tint,
                              ControlSize size = ControlSize::regular);
    static void makeBordered(QPushButton* button);
    static void makeLink(QAbstractButton* button, const Tint& color);
    // Small or large controls: their font one point smaller or larger, their padding to match.
    static void setControlSize(QPushButton* button, ControlSize size);

    // The colour a widget's text is drawn in (text, window text and button text).
    static void setTextColor(QWidget* widget, const Tint& color);
    // A message box sizes itself to its text, which leaves a short question in a window too narrow for
    // its own title beside a window manager's buttons, where the title was cut. This keeps the box
    // wide enough for its title in a bold face with room for those buttons; call after setting it.
    static void makeRoomForTitle(QMessageBox* box);
    // A style sheet made from the widget's inherited palette.
    static void setStyleSheet(QWidget* widget, std::function<QString(const QPalette&)> sheet);
    // A symbol's picture on a label, `side` pixels square (0: the label's line height), or on a button,
    // in a tint (an invalid colour: the drawing's own colours, or the text colour at each paint); the
    // symbol's name is kept on the widget.
    static void setSymbol(QLabel* label, const QString& symbolName, const Tint& tint, int side = 0);
    static void setSymbol(QAbstractButton* button, const QString& symbolName, const Tint& tint = QColor());
    static QLabel* symbolLabel(const QString& symbolName, const Tint& tint, int side, QWidget* parent);
    // Runs `apply` now and again whenever the widget's palette changes or it moves to another parent.
    // `purpose` names the kind of look: a later call with the same purpose replaces the earlier.
    static void follow(QWidget* widget, const QString& purpose, std::function<void()> apply);

    // The palette a widget inherits from its parent (or the application), whatever it set itself.
    static QPalette inheritedPalette(const QWidget* widget);
    // A colour as a style sheet's rgba(), at its own opacity or at the given one.
    static QString rgba(const QColor& color);
    static QString rgba(const QColor& color, qreal opacity);
};

} // namespace nuvra
