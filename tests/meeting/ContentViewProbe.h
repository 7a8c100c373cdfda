#pragma once

class QDialog;
class QMessageBox;
class QWidget;

namespace nuvra {
class ContentView;
}

// What the main window's content shows, found as a person meets it on screen: the phase's screen
// above the control bar, and the sheet or alert in front of the window.
namespace nuvra::test {

// The screen of the current phase: the topmost part of the content.
QWidget* phaseScreen(const ContentView& view);
// The sheet in front of the view's window now; null when none is up.
QDialog* presentedSheet(const ContentView& view);
// The crash-recovery offer in front of the window now; null when none is up.
QMessageBox* recoveryAlert(const ContentView& view);
// The notice that a crash copy could not be read back, while it exists.
QMessageBox* undecodableCopyNotice(const ContentView& view);

} // namespace nuvra::test
