#pragma once

#include <cstdint>
#include <optional>

// The stored hot key speaks the numbering the settings keep: a virtual key code of the US layout
// (40 is K) and a modifier mask (Ctrl 256, Shift 512, Alt 2048, Meta 4096). The X server
// speaks key symbols and its own modifier bits. These two functions translate, so that the settings
// and the shortcut recorder need not know which desktop grabs the key.
namespace nuvra::X11KeyMap {

// The X11 key symbol of the key at that virtual key code: the lower-case letter for letters, the
// unshifted character for digits and punctuation, and the named keys (Return, Tab, Space, Backspace,
// Escape, F1 to F20, the arrows, Home, End, Page Up, Page Down, Forward Delete, the keypad's Enter):
// and, from firstKeySymbolCode up, the key symbol the shortcut recorder stored for a key the layout
// has no code for. None for any other code (the codes of the layout no key has).
std::optional<std::uint32_t> x11Keysym(long long virtualKeyCode);

// The X11 modifier mask of a stored mask: Ctrl → Control, Shift → Shift, Alt → Mod1, Meta → Mod4
// (Super). Other bits are ignored.
std::uint16_t x11ModifierMask(long long modifierMask);

} // namespace nuvra::X11KeyMap
