#pragma once

#include <memory>

namespace nuvra {

class AppNotifications;
class AppSettings;
class AudioSystem;
class CalendarService;
class HotkeyStatus;
class OAuthService;

// What the settings window and its tabs work with, all made once by the application and living for
// the whole run: the window is handed this and passes it on to every tab, so no tab reaches for
// anything global. The consent store is the settings store's own preferences (AppSettings::defaults).
struct SettingsDependencies {
    AppSettings& settings;
    AppNotifications& notifications;
    // The one Google sign-in of the application, over the settings store's keychain.
    OAuthService& oauth;
    CalendarService& calendar;
    // The global hot key's state, which the shortcuts tab reports after a change.
    const HotkeyStatus& hotkeys;
    // Shared rather than referenced: a device list being read on a worker thread keeps it alive
    // even when the window, or the application around it, goes first.
    std::shared_ptr<AudioSystem> audioSystem;
};

} // namespace nuvra
