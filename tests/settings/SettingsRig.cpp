#include "SettingsRig.h"

namespace nuvra::test {

SettingsRig::SettingsRig(std::shared_ptr<KeychainHelper> keychainToUse, std::shared_ptr<AudioSystem> audio)
    : keychain(std::move(keychainToUse))
    , settings(std::make_unique<AppSettings>(scope.defaults(), keychain))
    , oauth(std::make_unique<OAuthService>(keychain))
    , audioSystem(std::move(audio)) {}

SettingsDependencies SettingsRig::dependencies() {
    return SettingsDependencies{*settings, notifications, *oauth, calendar, hotkeys, audioSystem};
}

std::unique_ptr<AppSettings> SettingsRig::reopenedSettings() const {
    return std::make_unique<AppSettings>(UserDefaults(scope.settingsFile()), keychain);
}

} // namespace nuvra::test
