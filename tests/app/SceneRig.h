#pragma once

#include "RecordingTestKit.h"

#include "app/HotkeyManager.h"
#include "app/SceneWindows.h"
#include "library/MeetingSearchService.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/WindowDirectory.h"

#include <memory>

namespace nuvra::test {

// The application's single windows as it makes them, over a session manager on the engine's
// stand-ins: the shared recording actions, the scene windows that fill the window directory, and
// what the settings window is made over (the session's microphone, calendar and hot key).
struct SceneRig {
    SceneRig();

    RecordingRig rig;
    ManagerHandle manager;
    AppNotifications notifications;
    std::unique_ptr<OAuthService> oauth;
    CalendarService calendar;
    HotkeyManager hotkeys;
    MeetingSearchService library;
    std::unique_ptr<RecordingActions> recording;
    std::unique_ptr<SceneWindows> scene;
    // The scene's directory while the scene stands.
    WindowDirectory* windows = nullptr;
};

} // namespace nuvra::test
