/*
 * Stops a running recording as a coroutine; guarded pointers let it finish at once if the manager
 * or the settings are already gone.
 */
#include "panels/RecordingStop.h"

#include "core/AppSettings.h"
#include "engine/SessionManager.h"

namespace nuvra {

QCoro::Task<> stopRecordingOnly(QPointer<SessionManager> sessionManager, QPointer<AppSettings> settings) {
    if (!sessionManager || !settings || sessionManager->phase() != SessionManager::Phase::recording)
        co_return;
    auto stopping = sessionManager->stopRecording(*settings);
    co_await stopping;
}

} // namespace nuvra
