#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace nuvra {

// Text that comes from a meeting, a provider, a file or the user is shown as it was written: a
// label never reads it as markup, and a tooltip (which Qt reads as rich text when it looks like
// some) carries it escaped.
QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);
QString plainToolTip(const QString& text);

} // namespace nuvra
