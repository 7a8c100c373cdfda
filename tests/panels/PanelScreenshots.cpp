/*
 * Sets the application's palette and writes pictures of windows as PNG files for the tests. The
 * dark flag of saveScreenshot only goes into the file name, so a caller first calls useAppearance
 * with the same value.
 */
#include "PanelScreenshots.h"

#include "Waiting.h"

#include "ui/NuvraTheme.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

namespace nuvra::test {

void useAppearance(bool dark) {
    QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
    (void)appearanceApplied();
}

bool saveScreenshot(QWidget* widget, const QString& name, bool dark) {
    const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder)) {
        qWarning("No screenshot folder %s", qPrintable(folder));
        return false;
    }
    // Events still waiting, such as posted layout requests, run before the window is drawn.
    QCoreApplication::processEvents();
    const QString file = QDir(folder).filePath(
        QStringLiteral("%1-%2.png").arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    if (!widget->window()->grab().save(file, "PNG")) {
        qWarning("Could not save %s", qPrintable(file));
        return false;
    }
    return true;
}

} // namespace nuvra::test
