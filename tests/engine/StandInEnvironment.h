#pragma once

#include "FakeAudioSystem.h"
#include "ScriptedRecognitionEngine.h"

#include "core/UserDefaults.h"
#include "engine/SessionManager.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace nuvra::test {

// A session manager's surroundings for the windows' tests whose buttons start real recordings: the
// audio device given, a scripted recognizer of its own for each recording (as each gets its own
// decoder), handed to `madeRecognizer` as it is made; both permissions granted, no sounds, notices
// kept in memory; the preferences given, the debug log and temporary files in `folder`, and
// recognition's waits short.
SessionManager::Environment standInEnvironment(
    std::shared_ptr<FakeAudioSystem> audio, const UserDefaults& defaults, const QTemporaryDir& folder,
    std::function<void(const std::shared_ptr<ScriptedRecognitionEngine>&)> madeRecognizer = {});

} // namespace nuvra::test
