/*
 * Builds the rig in dependency order: the manager first, the recording actions over it, then the
 * scene over both, whose directory is kept as a plain pointer the scene owns.
 */
#include "SceneRig.h"

#include "engine/AudioSystem.h"

namespace nuvra::test {

SceneRig::SceneRig() {
    manager = rig.makeManager();
    oauth = std::make_unique<OAuthService>(rig.settings->keychain());
    recording = std::make_unique<RecordingActions>(*manager, *rig.settings, notifications);
    scene =
        std::make_unique<SceneWindows>(*manager, library, *recording,
                                       SettingsDependencies{*rig.settings, notifications, *oauth, calendar,
                                                            hotkeys, AudioSystem::microphone()});
    windows = &scene->directory();
}

} // namespace nuvra::test
