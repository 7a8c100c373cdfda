#include "app/X11KeyMap.h"

#include "ui/KeyNames.h"

#include <utility>

namespace nuvra::X11KeyMap {

namespace {

// X11 key symbols: Latin-1 keys are their character, the named keys live at 0xff00 and up.
constexpr std::uint32_t keysymReturn = 0xff0d;
constexpr std::uint32_t keysymTab = 0xff09;
constexpr std::uint32_t keysymBackSpace = 0xff08;
constexpr std::uint32_t keysymEscape = 0xff1b;
constexpr std::uint32_t keysymDelete = 0xffff;
constexpr std::uint32_t keysymHome = 0xff50;
constexpr std::uint32_t keysymLeft = 0xff51;
constexpr std::uint32_t keysymUp = 0xff52;
constexpr std::uint32_t keysymRight = 0xff53;
constexpr std::uint32_t keysymDown = 0xff54;
constexpr std::uint32_t keysymPageUp = 0xff55;
constexpr std::uint32_t keysymPageDown = 0xff56;
constexpr std::uint32_t keysymEnd = 0xff57;
constexpr std::uint32_t keysymKeypadEnter = 0xff8d;
constexpr std::uint32_t keysymF1 = 0xffbe; // F2 to F20 follow in order

constexpr std::uint32_t function(int number) {
    return keysymF1 + static_cast<std::uint32_t>(number - 1);
}

// Virtual key code → key symbol, in the order of the codes. The letter keys map to the lower-case
// symbol: that is the one the keyboard map lists first, and the grab names the key, not the case.
constexpr std::pair<int, std::uint32_t> table[] = {
    {0, 'a'},
    {1, 's'},
    {2, 'd'},
    {3, 'f'},
    {4, 'h'},
    {5, 'g'},
    {6, 'z'},
    {7, 'x'},
    {8, 'c'},
    {9, 'v'},
    {11, 'b'},
    {12, 'q'},
    {13, 'w'},
    {14, 'e'},
    {15, 'r'},
    {16, 'y'},
    {17, 't'},
    {18, '1'},
    {19, '2'},
    {20, '3'},
    {21, '4'},
    {22, '6'},
    {23, '5'},
    {24, '='},
    {25, '9'},
    {26, '7'},
    {27, '-'},
    {28, '8'},
    {29, '0'},
    {30, ']'},
    {31, 'o'},
    {32, 'u'},
    {33, '['},
    {34, 'i'},
    {35, 'p'},
    {36, keysymReturn},
    {37, 'l'},
    {38, 'j'},
    {39, '\''},
    {40, 'k'},
    {41, ';'},
    {42, '\\'},
    {43, ','},
    {44, '/'},
    {45, 'n'},
    {46, 'm'},
    {47, '.'},
    {48, keysymTab},
    {49, ' '},
    {50, '`'},
    {51, keysymBackSpace},
    {53, keysymEscape},
    {64, function(17)},
    {76, keysymKeypadEnter},
    {79, function(18)},
    {80, function(19)},
    {90, function(20)},
    {96, function(5)},
    {97, function(6)},
    {98, function(7)},
    {99, function(3)},
    {100, function(8)},
    {101, function(9)},
    {103, function(11)},
    {105, function(13)},
    {106, function(16)},
    {107, function(14)},
    {109, function(10)},
    {111, function(12)},
    {113, function(15)},
    {115, keysymHome},
    {116, keysymPageUp},
    {117, keysymDelete},
    {118, function(4)},
    {119, keysymEnd},
    {120, function(2)},
    {121, keysymPageDown},
    {122, function(1)},
    {123, keysymLeft},
    {124, keysymRight},
    {125, keysymDown},
    {126, keysymUp},
};

// X11 core modifier bits.
constexpr std::uint16_t shiftMask = 1 << 0;
constexpr std::uint16_t controlMask = 1 << 2;
constexpr std::uint16_t mod1Mask = 1 << 3;
constexpr std::uint16_t mod4Mask = 1 << 6;

} // namespace

std::optional<std::uint32_t> x11Keysym(long long virtualKeyCode) {
    for (const auto& [code, keysym] : table) {
        if (code == virtualKeyCode)
            return keysym;
    }
    // A key the layout has no code for, stored under its key symbol.
    if (virtualKeyCode >= firstKeySymbolCode && virtualKeyCode <= 0x1fffffff)
        return static_cast<std::uint32_t>(virtualKeyCode);
    return std::nullopt;
}

std::uint16_t x11ModifierMask(long long modifierMask) {
    std::uint16_t mask = 0;
    if (modifierMask & 256)
        mask |= controlMask;
    if (modifierMask & 512)
        mask |= shiftMask;
    if (modifierMask & 2048)
        mask |= mod1Mask;
    if (modifierMask & 4096)
        mask |= mod4Mask;
    return mask;
}

} // namespace nuvra::X11KeyMap
