#pragma once

#include <QString>

class QColor;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace nuvra {

// The pieces the onboarding's steps are built of, so every step stands alike in the sheet.
namespace OnboardingParts {

// The step's column: centred vertically between two stretches, the closing one added by closeColumn().
QVBoxLayout* stepColumn(QWidget* step);
void closeColumn(QVBoxLayout* column);
// A symbol as a label of its own, size pixels square, tinted color.
QLabel* symbolLabel(const QString& symbol, int size, const QColor& color);
// A wrapped, centred line of plain text.
QLabel* centredText(const QString& text);
// The step's symbol, title and explanation, centred over its controls.
void addHeader(QVBoxLayout* column, const QString& symbol, int size, const QColor& color, int step);
// A leading-aligned column inside a step, with its own spacing and side padding.
QVBoxLayout* innerColumn(QVBoxLayout* column, int spacing, int sideMargin);

} // namespace OnboardingParts

} // namespace nuvra
