#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QAbstractButton;
class QLabel;
class QToolButton;
class QWidget;

namespace nuvra {

// The small set-ups the live panels give their own buttons and labels, so that a button or a
// faded text looks the same in the copilot panel, the control bar and the compact window.

// A flat tool button that never takes the keyboard focus from the list or field beside it.
QToolButton* borderlessButton(const QString& name, QWidget* parent);
// Shows the symbol on the button and tags the button with the symbol's name.
void setSymbol(QAbstractButton* button, const QString& symbol, const QColor& tint = {});
// Shows the symbol on the label as a picture side pixels square, sharp on the label's screen, and
// tags the label with the symbol's name.
void setSymbol(QLabel* label, const QString& symbol, const QColor& tint, int side);
// Sets one colour of the widget's palette, keeping the rest of what it inherits.
void setTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

} // namespace nuvra
