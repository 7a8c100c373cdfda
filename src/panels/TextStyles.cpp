#include "panels/TextStyles.h"

#include "ui/NuvraTheme.h"

#include <QGuiApplication>

namespace nuvra {

namespace {

// Each style's size against the body's, and its own weight: the proportions of the desktop text
// styles the design was drawn with (a 13-point body).
struct StyleShape {
    qreal ratio;
    QFont::Weight weight;
};

StyleShape shape(TextStyle style) {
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

} // namespace

qreal TextStyles::scale(DynamicTypeSize size) {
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

QFont TextStyles::font(TextStyle style, DynamicTypeSize size) {
    return font(style, size, shape(style).weight);
}

QFont TextStyles::font(TextStyle style, DynamicTypeSize size, QFont::Weight weight) {
    const QFont application = QGuiApplication::font();
    QFont font = style == TextStyle::monoCaption ? NuvraTheme::monoCaption() : application;
    // An application font given in pixels has no point size; the body then is 13 points.
    const qreal body = application.pointSizeF() > 0 ? application.pointSizeF() : 13.0;
    font.setPointSizeF(body * shape(style).ratio * scale(size));
    font.setWeight(weight);
    return font;
}

} // namespace nuvra
