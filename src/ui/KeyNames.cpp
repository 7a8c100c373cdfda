/*
 * Translates keyboard shortcuts between Qt's keys and modifiers, the two numbers they are stored
 * as, and the text shown to the user. A key press goes through recordedKeyCode and
 * storedModifiers; qtKey and qtModifiers lead back, and shortcutText writes the pair out for
 * shortcutDisplayParts to cut into caps. One table names codes for display, the other pairs Qt
 * keys with codes and serves both directions through hashes built on first use.
 */
#include "ui/KeyNames.h"

#include <QHash>
#include <QRegularExpression>

#include <climits>
#include <utility>

namespace nuvra {

namespace {

// The named keys of the US layout by their virtual key code.
const QHash<int, QString>& keyNames() {
    // A code missing here is no error: Return's 36 is absent, so keyName writes it as "Key36". No
    // name holds a plus or a space, so text written by shortcutText splits back into the same
    // parts.
    static const QHash<int, QString> names{
        {0, QStringLiteral("A")},     {1, QStringLiteral("S")},      {2, QStringLiteral("D")},
        {3, QStringLiteral("F")},     {4, QStringLiteral("H")},      {5, QStringLiteral("G")},
        {6, QStringLiteral("Z")},     {7, QStringLiteral("X")},      {8, QStringLiteral("C")},
        {9, QStringLiteral("V")},     {11, QStringLiteral("B")},     {12, QStringLiteral("Q")},
        {13, QStringLiteral("W")},    {14, QStringLiteral("E")},     {15, QStringLiteral("R")},
        {16, QStringLiteral("Y")},    {17, QStringLiteral("T")},     {18, QStringLiteral("1")},
        {19, QStringLiteral("2")},    {20, QStringLiteral("3")},     {21, QStringLiteral("4")},
        {22, QStringLiteral("6")},    {23, QStringLiteral("5")},     {24, QStringLiteral("=")},
        {25, QStringLiteral("9")},    {26, QStringLiteral("7")},     {27, QStringLiteral("-")},
        {28, QStringLiteral("8")},    {29, QStringLiteral("0")},     {30, QStringLiteral("]")},
        {31, QStringLiteral("O")},    {32, QStringLiteral("U")},     {33, QStringLiteral("[")},
        {34, QStringLiteral("I")},    {35, QStringLiteral("P")},     {37, QStringLiteral("L")},
        {38, QStringLiteral("J")},    {39, QStringLiteral("'")},     {40, QStringLiteral("K")},
        {41, QStringLiteral(";")},    {42, QStringLiteral("\\")},    {43, QStringLiteral(",")},
        {44, QStringLiteral("/")},    {45, QStringLiteral("N")},     {46, QStringLiteral("M")},
        {47, QStringLiteral(".")},    {49, QStringLiteral("Space")}, {50, QStringLiteral("`")},
        {96, QStringLiteral("F5")},   {97, QStringLiteral("F6")},    {98, QStringLiteral("F7")},
        {99, QStringLiteral("F3")},   {100, QStringLiteral("F8")},   {101, QStringLiteral("F9")},
        {103, QStringLiteral("F11")}, {105, QStringLiteral("F13")},  {109, QStringLiteral("F10")},
        {111, QStringLiteral("F12")}, {118, QStringLiteral("F4")},   {120, QStringLiteral("F2")},
        {122, QStringLiteral("F1")},
    };
    return names;
}

// Qt keys by their code. Where Qt names the shifted character of a key (Shift+1 arrives as
// Key_Exclam) both map to the key's one code; the first pair of a code is the key qtKey gives.
const QList<std::pair<Qt::Key, int>>& keyCodes() {
    // A list rather than a hash, because the order of pairs that share a code matters: the
    // unshifted key has to stay ahead of the shifted one. With Key_Exclam before Key_1, code 18
    // would turn back into an exclamation mark.
    static const QList<std::pair<Qt::Key, int>> codes{
        {Qt::Key_A, 0},
        {Qt::Key_S, 1},
        {Qt::Key_D, 2},
        {Qt::Key_F, 3},
        {Qt::Key_H, 4},
        {Qt::Key_G, 5},
        {Qt::Key_Z, 6},
        {Qt::Key_X, 7},
        {Qt::Key_C, 8},
        {Qt::Key_V, 9},
        {Qt::Key_B, 11},
        {Qt::Key_Q, 12},
        {Qt::Key_W, 13},
        {Qt::Key_E, 14},
        {Qt::Key_R, 15},
        {Qt::Key_Y, 16},
        {Qt::Key_T, 17},
        {Qt::Key_1, 18},
        {Qt::Key_Exclam, 18},
        {Qt::Key_2, 19},
        {Qt::Key_At, 19},
        {Qt::Key_3, 20},
        {Qt::Key_NumberSign, 20},
        {Qt::Key_4, 21},
        {Qt::Key_Dollar, 21},
        {Qt::Key_6, 22},
        {Qt::Key_AsciiCircum, 22},
        {Qt::Key_5, 23},
        {Qt::Key_Percent, 23},
        {Qt::Key_Equal, 24},
        {Qt::Key_Plus, 24},
        {Qt::Key_9, 25},
        {Qt::Key_ParenLeft, 25},
        {Qt::Key_7, 26},
        {Qt::Key_Ampersand, 26},
        {Qt::Key_Minus, 27},
        {Qt::Key_Underscore, 27},
        {Qt::Key_8, 28},
        {Qt::Key_Asterisk, 28},
        {Qt::Key_0, 29},
        {Qt::Key_ParenRight, 29},
        {Qt::Key_BracketRight, 30},
        {Qt::Key_BraceRight, 30},
        {Qt::Key_O, 31},
        {Qt::Key_U, 32},
        {Qt::Key_BracketLeft, 33},
        {Qt::Key_BraceLeft, 33},
        {Qt::Key_I, 34},
        {Qt::Key_P, 35},
        {Qt::Key_Return, 36},
        {Qt::Key_L, 37},
        {Qt::Key_J, 38},
        {Qt::Key_Apostrophe, 39},
        {Qt::Key_QuoteDbl, 39},
        {Qt::Key_K, 40},
        {Qt::Key_Semicolon, 41},
        {Qt::Key_Colon, 41},
        {Qt::Key_Backslash, 42},
        {Qt::Key_Bar, 42},
        {Qt::Key_Comma, 43},
        {Qt::Key_Less, 43},
        {Qt::Key_Slash, 44},
        {Qt::Key_Question, 44},
        {Qt::Key_N, 45},
        {Qt::Key_M, 46},
        {Qt::Key_Period, 47},
        {Qt::Key_Greater, 47},
        {Qt::Key_Tab, 48},
        {Qt::Key_Backtab, 48},
        {Qt::Key_Space, 49},
        {Qt::Key_QuoteLeft, 50},
        {Qt::Key_AsciiTilde, 50},
        {Qt::Key_Backspace, 51},
        {Qt::Key_Escape, 53},
        {Qt::Key_F17, 64},
        {Qt::Key_Enter, 76},
        {Qt::Key_F18, 79},
        {Qt::Key_F19, 80},
        {Qt::Key_F20, 90},
        {Qt::Key_F5, 96},
        {Qt::Key_F6, 97},
        {Qt::Key_F7, 98},
        {Qt::Key_F3, 99},
        {Qt::Key_F8, 100},
        {Qt::Key_F9, 101},
        {Qt::Key_F11, 103},
        {Qt::Key_F13, 105},
        {Qt::Key_F16, 106},
        {Qt::Key_F14, 107},
        {Qt::Key_F10, 109},
        {Qt::Key_F12, 111},
        {Qt::Key_F15, 113},
        {Qt::Key_Home, 115},
        {Qt::Key_PageUp, 116},
        {Qt::Key_Delete, 117},
        {Qt::Key_F4, 118},
        {Qt::Key_End, 119},
        {Qt::Key_F2, 120},
        {Qt::Key_PageDown, 121},
        {Qt::Key_F1, 122},
        {Qt::Key_Left, 123},
        {Qt::Key_Right, 124},
        {Qt::Key_Down, 125},
        {Qt::Key_Up, 126},
    };
    return codes;
}

} // namespace

QString keyName(int keyCode) {
    const auto found = keyNames().constFind(keyCode);
    if (found != keyNames().constEnd())
        return *found;
    // Key symbol codes end here too, since the table stops at 122: 200 becomes "Key200".
    return QStringLiteral("Key") + QString::number(keyCode);
}

// The masks are separate bits and each is added at most once, so the sum equals a bitwise or: Ctrl
// and Shift give 256 + 512 = 768. Qt's keypad flag has no mask and drops out.
int storedModifiers(Qt::KeyboardModifiers modifiers) {
    int mask = 0;
    if (modifiers & Qt::ControlModifier)
        mask += ModifierMask::ctrl;
    if (modifiers & Qt::ShiftModifier)
        mask += ModifierMask::shift;
    if (modifiers & Qt::AltModifier)
        mask += ModifierMask::alt;
    if (modifiers & Qt::MetaModifier)
        mask += ModifierMask::meta;
    return mask;
}

// Each bit is tested on its own, so 768 gives Control and Shift, 0 gives no modifiers, and bits
// outside the four masks are ignored.
Qt::KeyboardModifiers qtModifiers(int storedMask) {
    Qt::KeyboardModifiers modifiers;
    if (storedMask & ModifierMask::ctrl)
        modifiers |= Qt::ControlModifier;
    if (storedMask & ModifierMask::shift)
        modifiers |= Qt::ShiftModifier;
    if (storedMask & ModifierMask::alt)
        modifiers |= Qt::AltModifier;
    if (storedMask & ModifierMask::meta)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

std::optional<int> virtualKeyCode(Qt::Key key) {
    // Each Qt key occurs in one pair, so no insert replaces another, while two keys may share a
    // code: Key_1 and Key_Exclam both find 18.
    static const QHash<int, int> byKey = [] {
        QHash<int, int> table;
        for (const auto& [qtKey, code] : keyCodes())
            table.insert(qtKey, code);
        return table;
    }();
    const auto found = byKey.constFind(key);
    // A missing key has to be told apart from code 0, which is the A key, so absence is an empty
    // optional and not a default number.
    if (found == byKey.constEnd())
        return std::nullopt;
    return *found;
}

// The order of the tests is their precedence. Keypad 4 can arrive as Key_4, and if the layout were
// asked first it would be stored as 21, the same as the 4 of the top row.
std::optional<int> recordedKeyCode(Qt::Key key, quint32 nativeKeySymbol, bool onKeypad) {
    // The upper bound keeps the casts to int below from turning a large symbol negative; a symbol
    // of 0 fails the lower one.
    const bool symbolUsable =
        nativeKeySymbol >= quint32(firstKeySymbolCode) && nativeKeySymbol <= quint32(INT_MAX);
    // The layout's one keypad code is Enter's.
    if (onKeypad && key != Qt::Key_Enter && symbolUsable)
        return int(nativeKeySymbol);
    if (const std::optional<int> code = virtualKeyCode(key))
        return code;
    // These keys have no layout code, so without this list a press of Shift alone would be stored
    // under its own key symbol.
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return std::nullopt;
    default:
        break;
    }
    // A symbol below the first stored code would read as a code of the layout.
    if (!symbolUsable)
        return std::nullopt;
    return int(nativeKeySymbol);
}

Qt::Key qtKey(int keyCode) {
    // The reverse of virtualKeyCode's table. Since insert would replace an earlier entry, the
    // contains test is what lets the first pair win: 18 is taken by Key_1 and the later Key_Exclam
    // is skipped.
    static const QHash<int, Qt::Key> byCode = [] {
        QHash<int, Qt::Key> table;
        for (const auto& [key, code] : keyCodes()) {
            if (!table.contains(code))
                table.insert(code, key);
        }
        return table;
    }();
    // Stored key symbols, from 128 up, are not in the table and also give Key_unknown.
    return byCode.value(keyCode, Qt::Key_unknown);
}

// Code 40 with mask 768 gives "Ctrl+Shift+K"; a mask of 0 leaves the bare key name.
QString shortcutText(int keyCode, int modifiers) {
    // In the order the desktop's menus name them.
    QString text;
    if (modifiers & ModifierMask::ctrl)
        text += QStringLiteral("Ctrl+");
    if (modifiers & ModifierMask::alt)
        text += QStringLiteral("Alt+");
    if (modifiers & ModifierMask::shift)
        text += QStringLiteral("Shift+");
    if (modifiers & ModifierMask::meta)
        text += QStringLiteral("Super+");
    return text + keyName(keyCode);
}

// Adjacent separators leave empty pieces, which are dropped: "Ctrl + K" splits into "Ctrl", two
// empty texts and "K", and gives two caps. An empty shortcut gives an empty list.
QStringList shortcutDisplayParts(const QString& shortcut) {
    static const QRegularExpression separators(QStringLiteral("[+ ]"));
    QStringList parts;
    for (const QString& part : shortcut.split(separators)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts;
}

} // namespace nuvra
