#pragma once

#include "core/DynamicTypeSize.h"

#include <QFont>

namespace nuvra {

// The named text sizes of the live panels and the compact window.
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

// Every font of the live panels comes from here: the application font is the body at the medium
// text size, the other styles keep their proportion to it, and the user's text-size setting
// (AppSettings::dynamicTypeSize) scales them all together. Views that use these lay themselves out
// again on AppSettings::textSizeMultiplierChanged.
class TextStyles {
public:
    TextStyles() = delete;

    static QFont font(TextStyle style, DynamicTypeSize size);
    // The same font at another weight ("caption, medium weight").
    static QFont font(TextStyle style, DynamicTypeSize size, QFont::Weight weight);
    // How much larger than medium a text size draws (medium 1).
    static qreal scale(DynamicTypeSize size);
};

} // namespace nuvra
