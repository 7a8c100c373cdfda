#pragma once

#include <QString>

class QToolButton;
class QWidget;

namespace nuvra {

// The small set-ups the live panels give their own buttons, so that a button looks the same in the
// copilot panel, the control bar and the compact window; their colours and symbols come from StyleKit.

// A flat tool button that never takes the keyboard focus from the list or field beside it.
QToolButton* borderlessButton(const QString& name, QWidget* parent);

} // namespace nuvra
