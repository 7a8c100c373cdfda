/*
 * Gives widgets fonts, text colours, symbols and style sheets, most of which are worked out again
 * when the palette changes. A look is a function handed to follow(), which keeps it in a child
 * object of the widget and runs it at once. That child runs it again on a palette or parent
 * change, and one watch on the application reruns the looks after an application palette change.
 * Looks start from inheritedPalette(), not from the widget's own palette, which they may have
 * altered themselves. Fonts, control sizes and the prominent button's fixed tint are set once and
 * do not follow.
 */
#include "ui/StyleKit.h"

#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace nuvra {

namespace {

class StyleKitFollower;

// Every follower alive, in the order they were made (parents mostly before their children).
QList<StyleKitFollower*>& styleKitFollowers() {
    static QList<StyleKitFollower*> followers;
    return followers;
}

// One look of one widget, made again whenever what it is made from may have changed. A child of the
// widget, so it goes with it.
class StyleKitFollower : public QObject {
public:
    StyleKitFollower(QWidget* widget, const QString& purpose, std::function<void()> apply)
        : QObject(widget)
        , m_apply(std::move(apply)) {
        // follow() finds the follower again by this name, so it must stay the purpose it was made
        // for.
        setObjectName(purpose);
        widget->installEventFilter(this);
        styleKitFollowers().append(this);
    }

    ~StyleKitFollower() override { styleKitFollowers().removeOne(this); }

    void replace(std::function<void()> apply) { m_apply = std::move(apply); }

    void run() {
        // Setting a palette or a style sheet inside the change sends the widget another one.
        if (m_applying)
            return;
        const QScopedValueRollback applying(m_applying, true);
        m_apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A new parent counts too, as inheritedPalette() may read from the parent: a label made
        // alone takes its colours again once it is placed in a panel.
        if (watched == parent() &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            run();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_apply;
    bool m_applying = false;
};

// A new application palette reaches the widgets in no set order, and a widget under a style sheet
// keeps the palette it was polished with, so that some never see a change of their own. Once every
// widget has had the new palette, every look is made again from it.
class StyleKitAppearanceWatch : public QObject {
public:
    explicit StyleKitAppearanceWatch(QObject* application)
        : QObject(application) {
        application->installEventFilter(this);
    }

    static void ensure() {
        // The watch is a child of the application and dies with it; the QPointer then turns null,
        // so a later application gets a watch of its own.
        static QPointer<StyleKitAppearanceWatch> watch;
        if (!watch && QCoreApplication::instance())
            watch = new StyleKitAppearanceWatch(QCoreApplication::instance());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::ApplicationPaletteChange && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                // A look may make or delete followers as it runs, which changes the shared list,
                // so the pass walks a copy and skips entries that have gone meanwhile. Keeping the
                // order lets parents mostly settle before their children read a palette from them.
                QList<QPointer<StyleKitFollower>> followers;
                for (StyleKitFollower* follower : std::as_const(styleKitFollowers()))
                    followers.append(follower);
                for (const QPointer<StyleKitFollower>& follower : std::as_const(followers))
                    if (follower)
                        follower->run();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_pending = false;
};

// The design's text styles against a 13-point body, each with its own weight.
struct StyleKitShape {
    qreal ratio;
    QFont::Weight weight;
};

// Ratios are points over 13, so they scale with the body: callout is 12 points on a 13-point body
// and about 11.1 on a 12-point one.
StyleKitShape styleKitShape(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle:
        return {26.0 / 13.0, QFont::Normal};
    case TextStyle::title3:
        return {15.0 / 13.0, QFont::Normal};
    case TextStyle::headline:
        return {1.0, QFont::Bold};
    case TextStyle::body:
        return {1.0, QFont::Normal};
    case TextStyle::callout:
        return {12.0 / 13.0, QFont::Normal};
    case TextStyle::subheadline:
        return {11.0 / 13.0, QFont::Normal};
    case TextStyle::caption:
        return {10.0 / 13.0, QFont::Normal};
    case TextStyle::caption2:
        return {9.5 / 13.0, QFont::Normal};
    case TextStyle::monoCaption:
        return {11.0 / 13.0, QFont::Normal};
    }
    return {1.0, QFont::Normal};
}

// The padding of a control size, vertical and horizontal.
std::pair<int, int> controlPadding(StyleKit::ControlSize size) {
    switch (size) {
    case StyleKit::ControlSize::small:
        return {3, 10};
    case StyleKit::ControlSize::large:
        return {6, 14};
    case StyleKit::ControlSize::regular:
        break;
    }
    return {5, 14};
}

} // namespace

// A tint is a function of the palette, asked each time a look is made; a plain colour becomes a
// function that ignores the palette.
StyleKit::Tint::Tint(const QColor& color)
    : m_color([color](const QPalette&) { return color; }) {}

StyleKit::Tint::Tint(Qt::GlobalColor color)
    : Tint(QColor(color)) {}

StyleKit::Tint::Tint(TextRole role, qreal opacity)
    : m_color([role, opacity](const QPalette& palette) {
        QColor color = textColor(palette, role);
        // The opacities multiply: a role colour at alpha 0.6 with an opacity of 0.5 ends at 0.3.
        color.setAlphaF(float(color.alphaF() * opacity));
        return color;
    }) {}

QColor StyleKit::textColor(const QPalette& palette, TextRole role) {
    switch (role) {
    case TextRole::primary:
        break;
    case TextRole::secondary:
        return onPrimary(palette, 0.6);
    case TextRole::tertiary:
        return onPrimary(palette, 0.3);
    }
    return palette.color(QPalette::WindowText);
}

QColor StyleKit::onPrimary(const QPalette& palette, qreal opacity) {
    return NuvraTheme::withOpacity(palette.color(QPalette::WindowText), opacity);
}

QColor StyleKit::orange() {
    static const QColor color(0xff, 0x95, 0x00);
    return color;
}

QColor StyleKit::separator() {
    return NuvraTheme::separator();
}

// Moves the colour towards the text colour until its contrast with the window reaches 3.5. A
// colour that already has it comes back unchanged; after ten steps the result has the text's red,
// green and blue, whatever their contrast. The colour's own alpha is kept but takes no part in the
// measurement.
StyleKit::Tint StyleKit::legible(const QColor& color) {
    return Tint([color](const QPalette& palette) {
        constexpr qreal enough = 3.5;
        // A window colour made see-through by a tinted panel's style sheet says nothing of what shows.
        const QColor window = palette.color(QPalette::Window).alpha() == 255
                                  ? palette.color(QPalette::Window)
                                  : QGuiApplication::palette().color(QPalette::Window);
        const QColor text = palette.color(QPalette::WindowText);
        QColor shown = color;
        // A tenth of the way to the text colour at a time, so the hue stays as far as it can.
        for (int step = 1; step <= 10 && contrast(shown, window) < enough; ++step) {
            // Each step mixes from the original colour, not from the last result: at step 3 a red
            // of 1.0 against a text red of 0 becomes 0.7.
            const qreal toText = step / 10.0;
            shown = QColor::fromRgbF(float(color.redF() + (text.redF() - color.redF()) * toText),
                                     float(color.greenF() + (text.greenF() - color.greenF()) * toText),
                                     float(color.blueF() + (text.blueF() - color.blueF()) * toText),
                                     color.alphaF());
        }
        return shown;
    });
}

// Makes each channel linear before weighting it, so the sum runs from 0 for black to 1 for white.
// Alpha is ignored.
qreal StyleKit::luminance(const QColor& color) {
    const auto channel = [](qreal value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The order of the arguments does not matter. Black on white gives 1.05 / 0.05 = 21, equal colours
// give 1; the 0.05 also keeps black from dividing by zero.
qreal StyleKit::contrast(const QColor& one, const QColor& other) {
    const qreal a = luminance(one);
    const qreal b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

qreal StyleKit::ratio(TextStyle style) {
    return styleKitShape(style).ratio;
}

QFont StyleKit::font(TextStyle style, const QFont& body) {
    return font(style, body, styleKitShape(style).weight);
}

// The body's point size sets the scale, or 13 when the font is given in pixels and has none. For
// monoCaption the theme's font is the base, but its size and weight are overwritten: a 13-point
// body gives 11 points.
QFont StyleKit::font(TextStyle style, const QFont& body, QFont::Weight weight) {
    QFont font = style == TextStyle::monoCaption ? NuvraTheme::monoCaption() : body;
    const qreal points = body.pointSizeF() > 0 ? body.pointSizeF() : 13.0;
    font.setPointSizeF(points * ratio(style));
    font.setWeight(weight);
    return font;
}

QFont StyleKit::font(TextStyle style, DynamicTypeSize size) {
    return font(style, size, styleKitShape(style).weight);
}

QFont StyleKit::font(TextStyle style, DynamicTypeSize size, QFont::Weight weight) {
    const QFont application = QGuiApplication::font();
    QFont font = style == TextStyle::monoCaption ? NuvraTheme::monoCaption() : application;
    // An application font given in pixels has no point size; the body then is 13 points.
    const qreal body = application.pointSizeF() > 0 ? application.pointSizeF() : 13.0;
    // Three factors: the application's size, the style and the text size asked for. At 13 points,
    // title3 in xLarge comes to 13 × 15/13 × 19/16, about 17.8.
    font.setPointSizeF(body * ratio(style) * scale(size));
    font.setWeight(weight);
    return font;
}

qreal StyleKit::scale(DynamicTypeSize size) {
    // The body's steps of the platform's text sizes, against its medium step.
    switch (size) {
    case DynamicTypeSize::xSmall:
        return 14.0 / 16.0;
    case DynamicTypeSize::small:
        return 15.0 / 16.0;
    case DynamicTypeSize::medium:
        return 1.0;
    case DynamicTypeSize::large:
        return 17.0 / 16.0;
    case DynamicTypeSize::xLarge:
        return 19.0 / 16.0;
    case DynamicTypeSize::xxLarge:
        return 21.0 / 16.0;
    case DynamicTypeSize::xxxLarge:
        return 23.0 / 16.0;
    case DynamicTypeSize::accessibility1:
        return 28.0 / 16.0;
    }
    return 1.0;
}

// Takes the widget's present font as the body, so a repeated call builds on the last: largeTitle
// turns 13 points into 26, and a second time into 52.
void StyleKit::setTextStyle(QWidget* widget, TextStyle style) {
    widget->setFont(font(style, widget->font()));
}

QSizeF StyleKit::capsuleSize(const QString& text, const QFont& font, qreal horizontalPadding,
                             qreal verticalPadding) {
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void StyleKit::paintCapsule(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font,
                            const QPalette& palette) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter->fillPath(capsule, NuvraTheme::subtleFill(palette));
    painter->setFont(font);
    painter->setPen(secondaryText(palette));
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
}

void StyleKit::makeProminent(QPushButton* button, const QColor& tint, ControlSize size) {
    // setControlSize() reads this to know that the button is prominent and to build the sheet
    // again with another padding.
    button->setProperty("prominentTint", tint);
    auto [vertical, horizontal] = controlPadding(size);
    // A main action that stands out more than its size's padding sets its own.
    if (const QVariant padding = button->property("controlPaddingV"); padding.isValid())
        vertical = padding.toInt();
    // Both padding properties are read when the sheet is built, so they must be set before the
    // button is made prominent.
    if (const QVariant padding = button->property("controlPaddingH"); padding.isValid())
        horizontal = padding.toInt();
    // arg() fills the lowest place still open, so the calls must keep this order: the two colour
    // names, the vertical padding, the horizontal one, the disabled fill.
    const QString sheet =
        QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 6px;"
                       " padding: %3px %4px; }"
                       " QPushButton:pressed { background-color: %2; }"
                       " QPushButton:disabled { background-color: %5; color: rgba(255, 255, 255, 179); }")
            .arg(tint.name(), tint.darker(115).name())
            .arg(vertical)
            .arg(horizontal)
            .arg(rgba(tint, 0.45));
    // The tint is a named colour, the same in either appearance.
    button->setStyleSheet(sheet);
}

void StyleKit::makeBordered(QPushButton* button) {
    setStyleSheet(button, [](const QPalette& palette) {
        return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px; padding: 5px 14px;"
                              " background-color: %2; color: %3; }"
                              " QPushButton:pressed { background-color: %4; }"
                              " QPushButton:disabled { color: %5; }")
            .arg(rgba(palette.color(QPalette::Mid)), rgba(palette.color(QPalette::Button)),
                 rgba(palette.color(QPalette::ButtonText)), rgba(palette.color(QPalette::Midlight)),
                 rgba(palette.color(QPalette::Disabled, QPalette::ButtonText)));
    });
}

void StyleKit::makeLink(QAbstractButton* button, const Tint& color) {
    // Shares its follower with makeBordered(), so the later of the two calls on a button replaces
    // the earlier look.
    setStyleSheet(button, [color](const QPalette& palette) {
        return QStringLiteral("QPushButton, QToolButton { color: %1; border: none; background: transparent;"
                              " padding: 2px 0px; text-align: left; }")
            .arg(rgba(color.on(palette)));
    });
}

void StyleKit::setControlSize(QPushButton* button, ControlSize size) {
    QFont font = button->font();
    // Sizes are relative to the font the button has now, with a floor of 7 points for the small
    // one: 9 becomes 8, 7.5 becomes 7.
    if (size == ControlSize::small)
        font.setPointSizeF(std::max(font.pointSizeF() - 1.0, 7.0));
    else if (size == ControlSize::large)
        font.setPointSizeF(font.pointSizeF() + 1.0);
    button->setFont(font);
    button->setProperty("controlSize", size == ControlSize::small   ? QStringLiteral("small")
                                       : size == ControlSize::large ? QStringLiteral("large")
                                                                    : QStringLiteral("regular"));
    if (size == ControlSize::large)
        button->setMinimumHeight(32);
    // A prominent button takes the padding of its size.
    const QColor tint = button->property("prominentTint").value<QColor>();
    // An unset property reads as an invalid colour, so a button that was never made prominent is
    // left alone.
    if (tint.isValid())
        makeProminent(button, tint, size);
}

void StyleKit::setTextColor(QWidget* widget, const Tint& color) {
    // A quieter role set earlier (the placeholder colour) would still win over the colour set here.
    if (!qobject_cast<QAbstractButton*>(widget))
        widget->setForegroundRole(QPalette::WindowText);
    follow(widget, QStringLiteral("styleKitTextColor"), [widget, color] {
        // The widget's own palette still holds the colour set by the last run, so the tint is
        // worked out from the inherited one; otherwise the colour of an old appearance would be
        // carried on.
        const QColor value = color.on(inheritedPalette(widget));
        QPalette palette = widget->palette();
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, value);
        widget->setPalette(palette);
    });
}

void StyleKit::makeRoomForTitle(QMessageBox* box) {
    // A window manager's title bar holds an icon and up to three buttons beside the title.
    constexpr int titleBarButtons = 200;
    constexpr int narrowest = 400;
    QFont titleFont = box->font();
    titleFont.setBold(true);
    // The title must already be set. One 150 wide asks for 350 and gets the least width, 400; one
    // 300 wide gets 500.
    const int width =
        std::max(narrowest, QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + titleBarButtons);
    // A message box sizes itself from its layout, so the width is forced by an empty item in a new
    // last row across the columns; the layout owns it.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
}

void StyleKit::setStyleSheet(QWidget* widget, std::function<QString(const QPalette&)> sheet) {
    follow(widget, QStringLiteral("styleKitStyleSheet"), [widget, sheet = std::move(sheet)] {
        const QString text = sheet(inheritedPalette(widget));
        // Polishing anew is costly and sends another palette change; only a new sheet is set.
        if (widget->styleSheet() != text)
            widget->setStyleSheet(text);
    });
}

void StyleKit::setSymbol(QLabel* label, const QString& symbolName, const Tint& tint, int side) {
    SymbolIcon::tag(label, symbolName);
    follow(label, QStringLiteral("styleKitSymbol"), [label, symbolName, tint, side] {
        // Without a side the symbol is as high as the label's font. That height is read at each
        // run, so a font changed later counts from the next palette or parent change.
        const int pixels = side > 0 ? side : label->fontMetrics().height();
        label->setPixmap(SymbolIcon::icon(symbolName, tint.on(inheritedPalette(label)))
                             .pixmap(QSize(pixels, pixels), label->devicePixelRatioF()));
    });
}

void StyleKit::setSymbol(QAbstractButton* button, const QString& symbolName, const Tint& tint) {
    SymbolIcon::tag(button, symbolName);
    follow(button, QStringLiteral("styleKitSymbol"), [button, symbolName, tint] {
        button->setIcon(SymbolIcon::icon(symbolName, tint.on(inheritedPalette(button))));
    });
}

QLabel* StyleKit::symbolLabel(const QString& symbolName, const Tint& tint, int side, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    setSymbol(label, symbolName, tint, side);
    return label;
}

// Keeps one follower for each widget and purpose, so calling a setter twice replaces the look
// instead of leaving two that fight over the same property. The new look has run before this
// returns. `apply` may hold the bare widget pointer, as the follower dies with the widget.
void StyleKit::follow(QWidget* widget, const QString& purpose, std::function<void()> apply) {
    StyleKitFollower* follower = nullptr;
    for (QObject* child : widget->children()) {
        // The follower has no Q_OBJECT, so qobject_cast could not tell it from another child.
        auto* candidate = dynamic_cast<StyleKitFollower*>(child);
        if (candidate && candidate->objectName() == purpose)
            follower = candidate;
    }
    if (follower)
        follower->replace(std::move(apply));
    else
        follower = new StyleKitFollower(widget, purpose, std::move(apply));
    StyleKitAppearanceWatch::ensure();
    follower->run();
}

// Gives a palette free of the colours a look has set on the widget itself, so that a look run many
// times comes out the same each time.
QPalette StyleKit::inheritedPalette(const QWidget* widget) {
    // As Qt resolves it: a widget under a style sheet, or whose parent is, takes the application's
    // palette rather than its parent's, which may not have taken the new one yet when it does.
    const QWidget* parent = widget->parentWidget();
    if (!parent || widget->isWindow() || widget->testAttribute(Qt::WA_StyleSheet) ||
        parent->testAttribute(Qt::WA_StyleSheet))
        return QApplication::palette(widget);
    return parent->palette();
}

// Alpha is written from 0 to 255, as Qt style sheets take it: orange() becomes rgba(255, 149, 0,
// 255). QColor::name() in its default form would drop the alpha.
QString StyleKit::rgba(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString StyleKit::rgba(const QColor& color, qreal opacity) {
    return rgba(NuvraTheme::withOpacity(color, opacity));
}

} // namespace nuvra
