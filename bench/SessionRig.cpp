/*
 * Ties the settings and the session manager to one temporary folder, through the environment the
 * manager is built from.
 */
#include "SessionRig.h"

namespace nuvra::bench {

namespace {

SessionManager::Environment environmentIn(const QTemporaryDir& folder, const UserDefaults& defaults) {
    SessionManager::Environment environment;
    environment.defaults = defaults;
    environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    environment.temporaryFolder = folder.path();
    return environment;
}

} // namespace

// Members are built in declaration order, which matters here: settings needs the folder's path,
// and manager needs both.
SessionRig::SessionRig(std::shared_ptr<KeychainHelper> keychain)
    : settings(UserDefaults(folder.filePath(QStringLiteral("settings.json"))), std::move(keychain))
    , manager(environmentIn(folder, settings.defaults())) {}

} // namespace nuvra::bench
