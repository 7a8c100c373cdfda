#pragma once

#include <QDateTime>
#include <QString>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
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
// The frameless, vertically scrolling area the notice's text stands in.
QScrollArea* scrollArea(QWidget* parent);
// The header's symbol in the accent colour, pixelSize square.
QLabel* headerIcon(const QString& symbol, int pixelSize, QWidget* parent);
// "Acknowledged on" and the date of timestamp, as a faint caption under the title.
QLabel* acknowledgedLabel(const QDateTime& timestamp, QWidget* parent);
// One point of a notice: its mark beside the first line of its text, laid out in row.
QWidget* bulletRow(QWidget* row, QWidget* mark, QLabel* text);

// The row of the acknowledgement's check box, with its words as a wrapping label beside it.
struct AcknowledgementRow {
    QHBoxLayout* layout;
    QCheckBox* box;
};
AcknowledgementRow acknowledgementRow(const QString& text, QWidget* parent);

} // namespace NoticeParts

} // namespace nuvra
