// The global hot key on the test session's X server: keys are pressed with xdotool, which goes
// through the server like a keyboard, and a second X connection of the test plays another program
// that holds or wants the same combination.
#include "TestRunner.h"

#include "app/HotkeyManager.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

using namespace nuvra;

namespace {

constexpr qint64 keyK = 40;
constexpr qint64 keyM = 46;
constexpr qint64 keyJ = 38;
constexpr qint64 commandShift = 768;
constexpr qint64 commandShiftOption = 768 + 2048;
constexpr std::uint16_t controlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool press(const QString& keys) {
    return xdotool({QStringLiteral("key"), keys});
}

// The X server hands a client its key presses in order: once a marker combination pressed after them
// has reached a grab of its own (Ctrl+Shift+J, which the manager under test never holds when this is
// asked), every toggle the presses before it would make has been counted.
bool earlierPressesArrived() {
    HotkeyManager marker;
    bool marked = false;
    marker.registerHotkey(keyJ, commandShift, [&marked] { marked = true; });
    return marker.isRegistered() && press(QStringLiteral("ctrl+shift+j")) &&
           QTest::qWaitFor([&marked] { return marked; }, 10000);
}

// Another X client, as another program would be.
class OtherClient {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool isConnected() const { return xcb_connection_has_error(m_connection) == 0; }

    // Whether this client could take the combination (letter keysym, X modifiers); released again.
    bool canGrab(xcb_keysym_t keysym, std::uint16_t modifiers) {
        if (!grab(keysym, modifiers))
            return false;
        release(keysym, modifiers);
        return true;
    }

    bool grab(xcb_keysym_t keysym, std::uint16_t modifiers) {
        const xcb_keycode_t keycode = keycodeOf(keysym);
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, root(), modifiers, keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }

    void release(xcb_keysym_t keysym, std::uint16_t modifiers) {
        xcb_ungrab_key(m_connection, keycodeOf(keysym), root(), modifiers);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return code;
    }

    xcb_connection_t* m_connection;
};

} // namespace

class HotkeyManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "needs the test session's X server (tests/session/run) and QT_QPA_PLATFORM=xcb");
        QVERIFY2(xdotool({QStringLiteral("version")}), "needs xdotool");
    }

    void pressToggles_data() {
        QTest::addColumn<QString>("lockKey");
        QTest::newRow("no lock") << QString();
        QTest::newRow("caps lock on") << QStringLiteral("Caps_Lock");
        QTest::newRow("num lock on") << QStringLiteral("Num_Lock");
    }

    void pressToggles() {
        QFETCH(QString, lockKey);
        HotkeyManager manager;
        QVERIFY(manager.isAvailable());
        int toggles = 0;
        manager.registerHotkey(keyK, commandShift, [&] { ++toggles; });
        QVERIFY(manager.isRegistered());

        if (!lockKey.isEmpty())
            QVERIFY(press(lockKey));
        const bool pressed = press(QStringLiteral("ctrl+shift+k")) && press(QStringLiteral("ctrl+shift+k"));
        if (!lockKey.isEmpty())
            QVERIFY(press(lockKey));
        QVERIFY(pressed);
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 2, 10000);
        QVERIFY(earlierPressesArrived());
        QCOMPARE(toggles, 2);
        // K with other modifiers is not the hot key.
        QVERIFY(press(QStringLiteral("ctrl+k")));
        QVERIFY(press(QStringLiteral("ctrl+shift+alt+k")));
        QVERIFY(earlierPressesArrived());
        QCOMPARE(toggles, 2);
    }

    void heldKeyTogglesOnce() {
        HotkeyManager manager;
        int toggles = 0;
        manager.registerHotkey(keyK, commandShift, [&] { ++toggles; });
        // Held past the X server's auto-repeat delay, so the key repeats while down.
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift+k"), QStringLiteral("sleep"),
                         QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("ctrl+shift+k")}));
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, 10000);
        QVERIFY(earlierPressesArrived());
        QCOMPARE(toggles, 1);
    }

    void registeringTwiceKeepsOneGrab() {
        HotkeyManager manager;
        int toggles = 0;
        manager.registerHotkey(keyK, commandShift, [&] { ++toggles; });
        manager.registerHotkey(keyK, commandShift, manager.onToggle());
        QVERIFY(manager.isRegistered());
        QVERIFY(press(QStringLiteral("ctrl+shift+k")));
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, 10000);
        QVERIFY(earlierPressesArrived());
        QCOMPARE(toggles, 1);
    }

    void newCombinationReplacesTheOld() {
        OtherClient other;
        QVERIFY(other.isConnected());
        HotkeyManager manager;
        int toggles = 0;
        manager.registerHotkey(keyK, commandShift, [&] { ++toggles; });
        QVERIFY(!other.canGrab('k', controlShift));

        manager.registerHotkey(keyM, commandShiftOption, manager.onToggle());
        QVERIFY(manager.isRegistered());
        // The old combination is free again for other programs, with and without lock keys.
        QVERIFY(other.canGrab('k', controlShift));
        QVERIFY(other.canGrab('k', controlShift | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
        QVERIFY(!other.canGrab('m', controlShift | XCB_MOD_MASK_1));

        // The old press goes first, so had it toggled, it would have been counted before the new.
        QVERIFY(press(QStringLiteral("ctrl+shift+k")));
        QVERIFY(press(QStringLiteral("ctrl+shift+alt+m")));
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, 10000);
        QVERIFY(earlierPressesArrived());
        QCOMPARE(toggles, 1);
    }

    void combinationHeldByAnotherProgram() {
        OtherClient other;
        QVERIFY(other.isConnected());
        QVERIFY(other.grab('j', controlShift));

        HotkeyManager manager;
        int toggles = 0;
        manager.registerHotkey(keyJ, commandShift, [&] { ++toggles; });
        QVERIFY(!manager.isRegistered());
        QVERIFY(manager.onToggle());
        // Nothing of the failed attempt stays behind: the lock variants are free for others too.
        QVERIFY(other.canGrab('j', controlShift | XCB_MOD_MASK_LOCK));

        other.release('j', controlShift);
        manager.registerHotkey(keyJ, commandShift, manager.onToggle());
        QVERIFY(manager.isRegistered());
        QVERIFY(press(QStringLiteral("ctrl+shift+j")));
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, 10000);
    }

    void aKeyWithoutASymbolLeavesNoHotkey() {
        HotkeyManager manager;
        manager.registerHotkey(10, commandShift, [] {});
        QVERIFY(!manager.isRegistered());
        manager.registerHotkey(keyK, commandShift, [] {});
        QVERIFY(manager.isRegistered());
    }

    // A combination without Ctrl, Alt or Super (only a stored mask from outside the recorder can
    // be one) would take ordinary typing from every program on the desktop.
    void aCombinationWithoutCtrlAltOrSuperIsNotGrabbed_data() {
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<int>("x11Modifiers");
        QTest::addColumn<QString>("keys");
        QTest::newRow("no modifier") << qint64(0) << 0 << QStringLiteral("k");
        QTest::newRow("Shift only") << qint64(512) << int(XCB_MOD_MASK_SHIFT) << QStringLiteral("shift+k");
        QTest::newRow("only bits that are no modifier") << qint64(1024 | 1) << 0 << QStringLiteral("k");
    }

    void aCombinationWithoutCtrlAltOrSuperIsNotGrabbed() {
        QFETCH(qint64, modifiers);
        QFETCH(int, x11Modifiers);
        QFETCH(QString, keys);
        OtherClient other;
        QVERIFY(other.isConnected());
        HotkeyManager manager;
        int toggles = 0;
        manager.registerHotkey(keyK, modifiers, [&] { ++toggles; });
        QVERIFY(!manager.isRegistered());
        QVERIFY(manager.onToggle());
        QVERIFY(other.canGrab('k', std::uint16_t(x11Modifiers)));
        QVERIFY(press(keys));
        QVERIFY(earlierPressesArrived());
        QCOMPARE(toggles, 0);
    }

    void destroyingTheManagerReleasesTheGrab() {
        OtherClient other;
        QVERIFY(other.isConnected());
        {
            HotkeyManager manager;
            manager.registerHotkey(keyK, commandShift, [] {});
            QVERIFY(!other.canGrab('k', controlShift));
        }
        QVERIFY(other.canGrab('k', controlShift));
    }

    // A callback that moves the hot key elsewhere while it runs, as a settings change could.
    void callbackMayRegisterAgain() {
        HotkeyManager manager;
        int toggles = 0;
        manager.registerHotkey(keyK, commandShift, [&] {
            ++toggles;
            manager.registerHotkey(keyM, commandShiftOption, [&] { toggles += 10; });
        });
        QVERIFY(press(QStringLiteral("ctrl+shift+k")));
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, 10000);
        QVERIFY(press(QStringLiteral("ctrl+shift+alt+m")));
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 11, 10000);
    }
};

NUVRA_TEST(HotkeyManagerTest)
#include "HotkeyManagerTest.moc"
