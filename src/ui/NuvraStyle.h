#pragma once

#include <QProxyStyle>

namespace nuvra {

// The application's widget style: the desktop's own, with the outline of check boxes and radio
// buttons drawn strong enough to find them. The stock outline is the window colour a little darker,
// which against a dark window leaves an unchecked box all but invisible. Main thread.
class NuvraStyle : public QProxyStyle {
    Q_OBJECT

public:
    NuvraStyle();

    // Makes it the style of the running QApplication; before the palette is set, which a change of
    // style would otherwise reset.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace nuvra
