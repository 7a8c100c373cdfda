#pragma once

#include <QKeyCombination>
#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>

// The names and numbers of keyboard shortcuts. A shortcut is stored as a virtual key code of the
// US layout and a modifier mask in the numbering the settings keep: Ctrl 256, Shift 512, Alt 2048
// and Meta (Super) 4096.
namespace nuvra {

namespace ModifierMask {
inline constexpr int ctrl = 256;
inline constexpr int shift = 512;
inline constexpr int alt = 2048;
inline constexpr int meta = 4096;
} // namespace ModifierMask

// Codes from this one up are not of the US layout, whose codes end at 127, but the key symbol the
// desktop's keyboard gave a key the layout has no code for (Insert, the keypad, Print, F13 and up on
// most keyboards), stored as it is.
inline constexpr int firstKeySymbolCode = 128;

// The key's name ("K", "Space", "F13"), or "Key" and the number for a code without one.
QString keyName(int keyCode);
// Ctrl 256, Shift 512, Alt 2048, Meta 4096, added; other modifiers ignored.
int storedModifiers(Qt::KeyboardModifiers modifiers);
// The inverse, for menus and the key grab.
Qt::KeyboardModifiers qtModifiers(int storedMask);
// The virtual key code of a Qt key (letters, digits, punctuation of the US layout, Space, Return,
// Tab, Backspace, Escape, F1 to F20, the arrows); none for keys without one.
std::optional<int> virtualKeyCode(Qt::Key key);
// The code a shortcut of this key press is stored under: its virtual key code, or else its native key
// symbol (from firstKeySymbolCode up), which a keypad key always takes, so that it is not taken for
// the digit or arrow it types. None for the modifier keys, which make no shortcut alone.
std::optional<int> recordedKeyCode(Qt::Key key, quint32 nativeKeySymbol, bool onKeypad = false);
// The Qt key of a virtual key code; Qt::Key_unknown when it has none.
Qt::Key qtKey(int keyCode);
// The shortcut as the desktop's menus write it: "Ctrl+Shift+K".
QString shortcutText(int keyCode, int modifiers);
// A written shortcut as key caps: "Ctrl+Shift+K" gives "Ctrl", "Shift", "K".
QStringList shortcutDisplayParts(const QString& shortcut);

} // namespace nuvra
