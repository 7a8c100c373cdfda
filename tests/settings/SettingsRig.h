#pragma once

#include "MemoryKeychain.h"
#include "SettingsScope.h"

#include "core/AppSettings.h"
#include "engine/AudioSystem.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "settings/SettingsDependencies.h"
#include "ui/AppNotifications.h"
#include "ui/HotkeyStatus.h"

#include <memory>

class QComboBox;
class QImage;
class QLineEdit;
class QNetworkAccessManager;
class QWidget;

namespace nuvra {
class SettingsView;
}

namespace nuvra::test {

class LoopbackHttpServer;

// A hot key whose state the test sets, for tabs that only read it.
class ScriptedHotkeyStatus final : public HotkeyStatus {
public:
    bool available = true;
    bool registered = true;

    bool isAvailable() const override { return available; }
    bool isRegistered() const override { return registered; }
};

// Everything the settings window is handed, over preferences of the test's own: a settings store
// (keys in memory unless a keychain is given), the notification centre, a sign-in service over the
// same keychain, a calendar service over the session's calendar store, a scripted hot key and the
// machine's audio devices unless the test hands in others.
class SettingsRig {
public:
    explicit SettingsRig(std::shared_ptr<KeychainHelper> keychain = std::make_shared<MemoryKeychain>(),
                         std::shared_ptr<AudioSystem> audioSystem = AudioSystem::microphone());

    SettingsDependencies dependencies();
    // A second store over the same preferences, as the next run of the application reads them.
    std::unique_ptr<AppSettings> reopenedSettings() const;

    SettingsScope scope;
    std::shared_ptr<KeychainHelper> keychain;
    std::unique_ptr<AppSettings> settings;
    AppNotifications notifications;
    std::unique_ptr<OAuthService> oauth;
    CalendarService calendar;
    ScriptedHotkeyStatus hotkeys;
    std::shared_ptr<AudioSystem> audioSystem;
};

// Shows every tab of the window once, as a user clicking through them would, and waits until the
// input devices are listed and the speech-model check of the language row has answered. False when
// the devices never came.
[[nodiscard]] bool visitEveryTab(SettingsView& view);

// A Google sign-in against a loopback token endpoint, over the keychain, whose browser (the test's
// network access) follows the consent page's redirect at once with an authorization code.
std::unique_ptr<OAuthService> loopbackSignIn(std::shared_ptr<KeychainHelper> keychain,
                                             const LoopbackHttpServer& tokens,
                                             QNetworkAccessManager& browser);

// A Google sign-in over the keychain whose browser never comes back; desktopOpensPages says whether
// the desktop takes the consent page at all.
std::unique_ptr<OAuthService> unansweredSignIn(std::shared_ptr<KeychainHelper> keychain,
                                               bool desktopOpensPages);

// Moves the pointer onto the widget, then clicks it, as a person does.
void press(QWidget* widget);
// Whether a person can take the field's whole text: clicked into, then Ctrl+A.
bool selectsWhole(QLineEdit* field);

// Chooses a row of a combo box from its open list with the mouse, as a user does; false when the
// list did not open or close.
bool pick(QComboBox* box, int index);

// Saves the widget as the settings-<name>-light.png and -dark.png artefacts, then leaves the light
// appearance in place.
void screenshot(QWidget* widget, const QString& name);

// Whether every check box and radio button shown in `widget` stands out of its surroundings at 3 to
// 1 or more in `image`, a grab of the widget's window: each indicator's most common colour is taken
// as its ground, and its strongest pixel against it is what a person sees of it. Empty when all do,
// else the first that does not, with its contrast.
QString unreadableIndicator(const QWidget& widget, const QImage& image);

} // namespace nuvra::test
