#pragma once

#include "core/AppSettings.h"
#include "core/KeychainHelper.h"
#include "engine/SessionManager.h"

#include <QTemporaryDir>

#include <memory>

namespace nuvra::bench {

// What the windows' benchmarks build on: a temporary folder holding the preferences, the settings over
// them with the keychain the benchmark chooses, and a session manager over the same preferences that
// keeps its debug log and temporary files in that folder rather than the user's.
class SessionRig {
public:
    explicit SessionRig(std::shared_ptr<KeychainHelper> keychain);
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    QTemporaryDir folder;
    AppSettings settings;
    SessionManager manager;
};

} // namespace nuvra::bench
