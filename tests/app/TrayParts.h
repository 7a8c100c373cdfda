#pragma once

#include "app/TrayController.h"

#include <QMenu>
#include <QSystemTrayIcon>

// The tray item as the desktop holds it: its icon, and the menu that the icon opens.
namespace nuvra::test {

inline QSystemTrayIcon* trayIconOf(const TrayController& tray) {
    return tray.findChild<QSystemTrayIcon*>();
}

inline QMenu* trayMenuOf(const TrayController& tray) {
    QSystemTrayIcon* icon = trayIconOf(tray);
    return icon ? icon->contextMenu() : nullptr;
}

} // namespace nuvra::test
