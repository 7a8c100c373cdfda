#include "SettingsRig.h"

#include "ui/NuvraTheme.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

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

void screenshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
        QTest::qWait(50);
        widget->grab().save(folder + QStringLiteral("/settings-%1-%2.png")
                                         .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light")),
                            "PNG");
    }
    QApplication::setPalette(NuvraTheme::lightPalette());
}

} // namespace nuvra::test
