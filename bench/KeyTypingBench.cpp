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
#include <QEventLoop>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace nuvra;

namespace {

class StallMeter {
public:
    static constexpr int intervalMs = 5;

    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double stall = m_clock.nsecsElapsed() / 1e6 - intervalMs;
            m_clock.restart();
            m_longest = std::max(m_longest, stall);
            if (stall > 50)
                ++m_over50;
        });
    }
    void start() {
        m_longest = 0;
        m_over50 = 0;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return m_longest; }
    int over50() const { return m_over50; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
    int m_over50 = 0;
};

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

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
    for (const QChar character : key) {
        QTest::keyClick(tab.keyField(), character.toLatin1());
        spin(40);
    }
    const double typedMs = typing.nsecsElapsed() / 1e6;
    settings.waitForKeychainWrites();
    spin(200);
    meter.stop();
    const bool stored = keychain->load(account).valueOr(QString()) == key;
    std::printf("typing a %lld-character key (%.0f ms): longest stall %.1f ms, %d over 50 ms; %d keyring "
                "writes; stored %s\n",
                static_cast<long long>(key.size()), typedMs, meter.longestMs(), meter.over50(),
                keychain->saves.load(), stored ? "yes" : "NO");
    (void)keychain->remove(account);
    return stored ? 0 : 1;
}
