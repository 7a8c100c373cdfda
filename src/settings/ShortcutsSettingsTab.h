#pragma once

#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

class QLabel;

namespace nuvra {

class ShortcutRecorderButton;

// The global recording hot key, set with the shortcut recorder, and the list of the application's
// own shortcuts. A recorded combination is stored, then "hotkeyChanged" is posted, which has the
// shell grab it anew before the post returns; when the grab did not take (another program holds the
// combination, or the desktop has no global keys) a caption under the recorder says so, and the
// combination stays stored.
class ShortcutsSettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    struct InAppShortcut {
        QString label;
        QString shortcut;
    };
    // The fixed rows of "In-App Shortcuts", in their order.
    static const QList<InAppShortcut>& inAppShortcuts();

    explicit ShortcutsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

private:
    void recorded();
    void fillRecorder();
    void showRegistration();

    SettingsDependencies m_dependencies;
    ShortcutRecorderButton* m_recorder;
    QLabel* m_notRegistered;
};

} // namespace nuvra
