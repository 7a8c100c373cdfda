#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

// Input given as a person gives it, through the session's X server with xdotool: a real X event
// that goes to the window under the pointer or to the one holding the keyboard, through Qt's whole
// way from the window system (modality, grabs, open menus) and the server's keyboard map. Each
// returns what went wrong as a sentence, empty when the input was given.
namespace nuvra::test::xserver {

// xdotool run with these arguments, for input the calls below do not give.
QString runXdotool(const QStringList& arguments);
// Keys in xdotool's names ("ctrl+shift+h"), pressed and released with no other modifier held.
QString pressKeys(const QString& keys);
// The pointer moved onto a point of the screen, once the server has it there.
QString movePointer(QPoint global);
// The left button pressed and released where the pointer is.
QString click();

} // namespace nuvra::test::xserver
