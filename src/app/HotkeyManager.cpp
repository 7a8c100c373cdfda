#include "app/HotkeyManager.h"

#include "app/AppLog.h"
#include "app/X11KeyMap.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace nuvra {

namespace {

const ComponentLog console = appLog("HotkeyManager");

// Caps Lock and Num Lock change a key event's modifier state, so the combination is grabbed once
// with each of them on and off; otherwise the hot key would stop working while one is lit.
constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2;
constexpr std::uint16_t lockMasks[] = {0, XCB_MOD_MASK_LOCK, numLockMask, XCB_MOD_MASK_LOCK | numLockMask};
// The eight key modifiers of the core protocol; the bits above them are pointer buttons.
constexpr std::uint16_t keyModifierBits = 0xff;
constexpr std::uint8_t badAccess = 10;

xcb_connection_t* x11Connection() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::vector<xcb_window_t> rootWindows(xcb_connection_t* connection) {
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0; xcb_screen_next(&it))
        roots.push_back(it.data->root);
    return roots;
}

std::vector<xcb_keycode_t> keycodesOf(xcb_connection_t* connection, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> keycodes;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return keycodes;
    if (xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym)) {
        for (xcb_keycode_t* code = found; *code != XCB_NO_SYMBOL; ++code)
            keycodes.push_back(*code);
        std::free(found);
    }
    xcb_key_symbols_free(symbols);
    return keycodes;
}

QString describe(qint64 keyCode, qint64 modifiers) {
    return QStringLiteral("key code %1, modifiers %2").arg(keyCode).arg(modifiers);
}

} // namespace

// One grab of one combination on every root window, and the event filter that answers its presses.
// Destroying it releases both, so a registration only has to replace the object.
class HotkeyManager::Grab : public QAbstractNativeEventFilter {
public:
    Grab(HotkeyManager& owner, xcb_connection_t* connection, std::vector<xcb_keycode_t> keycodes,
         std::uint16_t modifiers)
        : m_owner(owner)
        , m_connection(connection)
        , m_roots(rootWindows(connection))
        , m_keycodes(std::move(keycodes))
        , m_modifiers(modifiers) {}

    ~Grab() override {
        // The connection belongs to the application's window system and is gone with it.
        if (!qGuiApp)
            return;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        for (const xcb_window_t root : m_roots) {
            for (const xcb_keycode_t keycode : m_keycodes) {
                for (const std::uint16_t lock : lockMasks)
                    xcb_ungrab_key(m_connection, keycode, root, m_modifiers | lock);
            }
        }
        xcb_flush(m_connection);
    }

    // Grabs every key code with every lock combination; the X server answers BadAccess when
    // another client holds one of them. Returns the first error's code, 0 when all went through.
    std::uint8_t grab() {
        std::vector<xcb_void_cookie_t> cookies;
        for (const xcb_window_t root : m_roots) {
            for (const xcb_keycode_t keycode : m_keycodes) {
                for (const std::uint16_t lock : lockMasks) {
                    cookies.push_back(xcb_grab_key_checked(m_connection, 0, root, m_modifiers | lock, keycode,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                }
            }
        }
        std::uint8_t firstError = 0;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
                if (firstError == 0)
                    firstError = error->error_code;
                std::free(error);
            }
        }
        return firstError;
    }

    void listen() { QCoreApplication::instance()->installNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        if (!isOurKey(key->detail))
            return false;

        if (type == XCB_KEY_RELEASE) {
            m_held = false;
            m_lastRelease = Release{key->detail, key->time};
            // Only the grab's own releases are ours; one in a window of this application is left to it.
            return key->event == key->root;
        }
        if ((key->state & keyModifierBits & ~(XCB_MOD_MASK_LOCK | numLockMask)) != m_modifiers)
            return false;
        // A held key repeats: either as presses without releases (detectable auto-repeat) or as a
        // release and a press with the same time stamp. Only the first press toggles.
        const bool repeat = m_held || (m_lastRelease && m_lastRelease->keycode == key->detail &&
                                       m_lastRelease->time == key->time);
        m_held = true;
        if (!repeat) {
            // The press is answered after the event has been dispatched, like every other input.
            HotkeyManager* owner = &m_owner;
            QMetaObject::invokeMethod(
                owner,
                [owner] {
                    // A copy, so that a callback which registers anew cannot destroy itself while it runs.
                    const Callback callback = owner->onToggle();
                    if (callback)
                        callback();
                },
                Qt::QueuedConnection);
        }
        return true;
    }

private:
    struct Release {
        xcb_keycode_t keycode;
        xcb_timestamp_t time;
    };

    bool isOurKey(xcb_keycode_t keycode) const {
        for (const xcb_keycode_t ours : m_keycodes) {
            if (ours == keycode)
                return true;
        }
        return false;
    }

    HotkeyManager& m_owner;
    xcb_connection_t* m_connection;
    std::vector<xcb_window_t> m_roots;
    std::vector<xcb_keycode_t> m_keycodes;
    std::uint16_t m_modifiers;
    bool m_held = false;
    std::optional<Release> m_lastRelease;
};

HotkeyManager::HotkeyManager(QObject* parent)
    : QObject(parent) {}

HotkeyManager::~HotkeyManager() = default;

void HotkeyManager::registerHotkey(qint64 keyCode, qint64 modifiers, Callback onToggle) {
    m_onToggle = std::move(onToggle);
    m_grab.reset();

    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        static bool told = false;
        if (!told) {
            told = true;
            console.info().noquote() << "Global hot keys are not available on this desktop (X11 "
                                        "is needed); use the menus or the tray.";
        }
        return;
    }

    // Without Ctrl, Alt or Super the grab would take the key from every program's typing (and
    // each press of it would toggle a recording). The recorder never stores such a mask; a
    // stored one from elsewhere leaves no hot key.
    const std::uint16_t x11Modifiers = X11KeyMap::x11ModifierMask(modifiers);
    if ((x11Modifiers & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4)) == 0) {
        console.warning().noquote() << "The hot key (" + describe(keyCode, modifiers) +
                                           ") has none of Ctrl, Alt and Super; there is no global hot key.";
        return;
    }

    const std::optional<std::uint32_t> keysym = X11KeyMap::x11Keysym(keyCode);
    std::vector<xcb_keycode_t> keycodes;
    if (keysym)
        keycodes = keycodesOf(connection, *keysym);
    if (keycodes.empty()) {
        console.warning().noquote() << "No key of this keyboard makes the hot key (" +
                                           describe(keyCode, modifiers) + "); there is no global hot key.";
        return;
    }

    auto grab = std::make_unique<Grab>(*this, connection, std::move(keycodes), x11Modifiers);
    if (const std::uint8_t error = grab->grab(); error != 0) {
        if (error == badAccess) {
            console.warning().noquote() << "Another program holds the hot key (" +
                                               describe(keyCode, modifiers) +
                                               "); there is no global hot key.";
        } else {
            console.warning().noquote()
                << "The X server refused the hot key (" + describe(keyCode, modifiers) +
                       QStringLiteral(", error %1); there is no global hot key.").arg(error);
        }
        return; // the grab's destructor releases the parts that did go through
    }
    grab->listen();
    m_grab = std::move(grab);
    console.info().noquote() << "Registered the global hot key (" + describe(keyCode, modifiers) + ").";
}

bool HotkeyManager::isAvailable() const {
    return x11Connection() != nullptr;
}

bool HotkeyManager::isRegistered() const {
    return m_grab != nullptr;
}

} // namespace nuvra
