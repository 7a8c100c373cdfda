// Typing a provider key into the AI settings tab, one key at a time, against the session's real
// keyring: how long the main thread (the one that draws every window) is held up at most, and how
// many keyring writes the typing costs. Run it from a release build inside the test session, which
// has the keyring and an X server:
//
//     cmake --preset release-tests -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release-tests
//     --target key_typing_bench && tests/session/run build/release-tests/bench/key_typing_bench
//
// A stall is the time a 5 ms timer on the main thread fires late; the same meter over the idle main
// thread first shows what the machine itself adds. Keys are typed 40 ms apart, a brisk typist.

#include "Spin.h"
#include "StallMeter.h"

#include "core/AppSettings.h"
#include "core/SecretServiceKeychain.h"
#include "engine/AudioSystem.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "settings/AISettingsTab.h"
#include "ui/AppNotifications.h"
#include "ui/HotkeyStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

// The real keyring, counting the writes that reach it.
class CountingKeychain final : public KeychainHelper {
public:
    Result<void> save(const QString& secret, const QString& account) override {
        ++saves;
        return m_real.save(secret, account);
    }
    Result<QString> load(const QString& account) override { return m_real.load(account); }
    Result<void> remove(const QString& account) override { return m_real.remove(account); }
    std::atomic<int> saves = 0;

private:
    SecretServiceKeychain m_real;
};

class ReadyHotkey final : public HotkeyStatus {
public:
    bool isAvailable() const override { return true; }
    bool isRegistered() const override { return true; }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*.info=false\nnuvra.*.debug=false"));
    QTemporaryDir folder;
    auto keychain = std::make_shared<CountingKeychain>();
    const QString account = apiKeyAccount(AIProviderType::openAI);
    (void)keychain->remove(account);

    AppSettings settings(UserDefaults(folder.filePath(QStringLiteral("settings.json"))), keychain);
    settings.setAiProvider(AIProviderType::openAI);
    AppNotifications notifications;
    OAuthService oauth(keychain);
    CalendarService calendar;
    ReadyHotkey hotkeys;
    AISettingsTab tab(
        SettingsDependencies{settings, notifications, oauth, calendar, hotkeys, AudioSystem::microphone()});
    tab.resize(640, 520);
    tab.show();
    spin(500);

    StallMeter meter;
    meter.start();
    spin(2000);
    meter.stop();
    std::printf("idle main thread: longest stall %.1f ms\n", meter.longestMs());

    const QString key = QStringLiteral("sk-proj-") + QString(52, QLatin1Char('x'));
    QElapsedTimer typing;
    typing.start();
    meter.start();
    auto* keyField = tab.findChild<QLineEdit*>(QStringLiteral("keyField"));
    for (const QChar character : key) {
        QTest::keyClick(keyField, character.toLatin1());
        spin(40);
    }
    const double typedMs = typing.nsecsElapsed() / 1e6;
    settings.waitForKeychainWrites();
    spin(200);
    meter.stop();
    const bool stored = keychain->load(account).valueOr(QString()) == key;
    std::printf("typing a %lld-character key (%.0f ms): longest stall %.1f ms, %d over 50 ms; %d keyring "
                "writes; stored %s\n",
                static_cast<long long>(key.size()), typedMs, meter.longestMs(), meter.stallsOver50(),
                keychain->saves.load(), stored ? "yes" : "NO");
    (void)keychain->remove(account);
    return stored ? 0 : 1;
}
