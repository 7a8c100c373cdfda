#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QWidget;

namespace nuvra {

// The pieces the two notices (recording consent, live-chat disclosure) are built of, so both look
// and answer alike.
namespace NoticeParts {

// A wrapped, selectable body paragraph, as plain text.
QLabel* bodyLabel(const QString& text, QWidget* parent);
// A faint hairline across the width, in the text colour of the palette at each paint.
QWidget* divider(QWidget* parent);
// The words of a check box as a label of their own, so a long acknowledgement can wrap while a
// click on it still toggles the box.
QLabel* checkBoxLabel(const QString& text, QCheckBox* box, QWidget* parent);
// The style sheets of the prominent accent button and of the plain bordered one of a button bar.
QString prominentButtonStyle();
QString borderedButtonStyle();

} // namespace NoticeParts

} // namespace nuvra
