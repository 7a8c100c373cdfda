#pragma once

#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

namespace nuvra {

class AppSettings;
class ElidedPathLabel;

// Choosing the folder the meetings are written to: the window-modal folder chooser, which on
// acceptance makes the chosen folder the notes folder and the meetings' own folder (no subfolder),
// and changes nothing when cancelled. Shared by the settings window and the onboarding.
class MeetingsFolderChooser {
public:
    MeetingsFolderChooser() = delete;

    // Opens the chooser over owner's window; chosen() follows an acceptance that stored a folder,
    // as long as context lives.
    static QFileDialog* open(QWidget* owner, AppSettings& settings, QWidget* context,
                             std::function<void()> chosen = {});
    // The meetings folder as a path, or "No folder selected" when it does not resolve.
    static QString labelText(const AppSettings& settings);
    // Shows labelText on the label, in the primary colour when the folder resolves, else the secondary.
    static void showFolder(ElidedPathLabel* label, const AppSettings& settings);
};

} // namespace nuvra
