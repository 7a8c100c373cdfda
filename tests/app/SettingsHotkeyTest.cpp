// The Shortcuts tab of the settings window against the real global hot key on the session's X
// server: keys are pressed with xdotool, and a second X connection plays another program that holds
// a combination first.
#include "MemoryKeychain.h"
#include "NamedChild.h"
#include "SettingsScope.h"
#include "TestRunner.h"

#include "app/HotkeyManager.h"
#include "core/AppSettings.h"
#include "engine/AudioSystem.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutsSettingsTab.h"
#include "ui/AppNotifications.h"
#include "ui/ShortcutRecorderButton.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

using namespace nuvra;
using namespace nuvra::test;

namespace {

constexpr int keyR = 15;
constexpr int keyT = 17;
constexpr int altMeta = 2048 + 4096;
// The keysym of the letter t, as X names it.
constexpr xcb_keysym_t keysymT = 0x74;

QString pressKeys(const QString& keys) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    if (!xdotool.waitForFinished(10000))
        return QStringLiteral("xdotool did not finish: ") + xdotool.errorString();
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0)
        return QStringLiteral("xdotool failed: ") + QString::fromLocal8Bit(xdotool.readAllStandardError());
    return {};
}

// Another program's X connection, holding one combination for as long as it lives.
class OtherProgramGrab {
public:
    OtherProgramGrab(xcb_keysym_t keysym, std::uint16_t modifiers)
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_modifiers(modifiers) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        m_keycode = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, root(), m_modifiers, m_keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        m_held = error == nullptr;
        std::free(error);
    }
    ~OtherProgramGrab() {
        xcb_ungrab_key(m_connection, m_keycode, root(), m_modifiers);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }

    bool isHeld() const { return m_held; }

private:
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

    xcb_connection_t* m_connection;
    std::uint16_t m_modifiers;
    xcb_keycode_t m_keycode = 0;
    bool m_held = false;
};

// The settings window on the Shortcuts tab over a hot key registered as the shell does it: once at
// the start, then anew on each "hotkeyChanged".
struct Window {
    SettingsScope scope;
    std::shared_ptr<KeychainHelper> keychain = std::make_shared<MemoryKeychain>();
    AppSettings settings{scope.defaults(), keychain};
    AppNotifications notifications;
    OAuthService oauth{keychain};
    CalendarService calendar;
    HotkeyManager hotkeys;
    int toggles = 0;
    std::unique_ptr<SettingsView> view;
    ShortcutsSettingsTab* tab = nullptr;

    Window() {
        hotkeys.registerHotkey(settings.hotkeyKeyCode(), settings.hotkeyModifiers(), [this] { ++toggles; });
        QObject::connect(&notifications, &AppNotifications::hotkeyChanged, &hotkeys, [this] {
            hotkeys.registerHotkey(settings.hotkeyKeyCode(), settings.hotkeyModifiers(), hotkeys.onToggle());
        });
        view = std::make_unique<SettingsView>(SettingsDependencies{settings, notifications, oauth, calendar,
                                                                   hotkeys, AudioSystem::microphone()});
        tab = view->findChild<ShortcutsSettingsTab*>();
        namedChild<QTabWidget>(*view, "settingsTabs")->setCurrentWidget(tab);
    }

    bool show() {
        view->show();
        view->activateWindow();
        return QTest::qWaitForWindowActive(view.get(), 10000);
    }
};

} // namespace

class SettingsHotkeyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "needs the session's X server (QT_QPA_PLATFORM=xcb, tests/session/run)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "needs xdotool");
    }

    void recordedCombinationIsGrabbed() {
        Window window;
        QVERIFY(window.hotkeys.isRegistered());
        QVERIFY(window.show());
        QSignalSpy posted(&window.notifications, &AppNotifications::hotkeyChanged);
        ShortcutRecorderButton* recorder = namedChild<ShortcutRecorderButton>(*window.tab, "hotkeyRecorder");

        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        QString problem = pressKeys(QStringLiteral("super+alt+r"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_COMPARE_WITH_TIMEOUT(window.settings.hotkeyKeyCode(), keyR, 5000);
        QCOMPARE(window.settings.hotkeyModifiers(), altMeta);
        QCOMPARE(posted.size(), 1);
        QVERIFY(window.hotkeys.isRegistered());
        QVERIFY(namedChild<QLabel>(*window.tab, "notRegisteredCaption")->isHidden());

        // The new combination toggles recording through the grab; the old one no longer does.
        problem = pressKeys(QStringLiteral("super+alt+r"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_COMPARE_WITH_TIMEOUT(window.toggles, 1, 5000);

        // Escape while recording changes nothing and posts nothing.
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        problem = pressKeys(QStringLiteral("Escape"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->isRecording(), 5000);
        QCOMPARE(window.settings.hotkeyKeyCode(), keyR);
        QCOMPARE(posted.size(), 1);
    }

    void combinationHeldByAnotherProgramIsReported() {
        // The other program holds the combination as pressed with Num Lock on. The press without it
        // still reaches the recorder (a press the other program held outright would go to it alone),
        // and the hot key, which takes every lock variant, cannot have it.
        OtherProgramGrab other(keysymT, XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_2);
        QVERIFY(other.isHeld());
        Window window;
        QVERIFY(window.show());
        ShortcutRecorderButton* recorder = namedChild<ShortcutRecorderButton>(*window.tab, "hotkeyRecorder");

        QTest::mouseClick(recorder, Qt::LeftButton);
        const QString problem = pressKeys(QStringLiteral("super+alt+t"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_COMPARE_WITH_TIMEOUT(window.settings.hotkeyKeyCode(), keyT, 5000);
        QVERIFY(!window.hotkeys.isRegistered());
        QVERIFY(namedChild<QLabel>(*window.tab, "notRegisteredCaption")->isVisible());
        QVERIFY(namedChild<QLabel>(*window.tab, "notRegisteredCaption")
                    ->text()
                    .contains(QStringLiteral("could not be registered")));
        // Kept as recorded: the user decides what to do about it.
        QCOMPARE(window.settings.hotkeyModifiers(), altMeta);
    }
};

NUVRA_TEST(SettingsHotkeyTest)
#include "SettingsHotkeyTest.moc"
