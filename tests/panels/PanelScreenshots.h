#pragma once

#include <QString>

class QWidget;

namespace nuvra::test {

// Puts the application in the light or the dark appearance, as the appearance applier does.
void useAppearance(bool dark);
// Saves a picture of the widget's window as "<name>-light.png" or "-dark.png" among the test
// artefacts; false (with a warning) when it could not.
bool saveScreenshot(QWidget* widget, const QString& name, bool dark);

} // namespace nuvra::test
