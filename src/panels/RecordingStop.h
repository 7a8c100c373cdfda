#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

namespace nuvra {

class AppSettings;
class SessionManager;

// The stop of the live panels' Stop buttons: it awaits SessionManager::stopRecording when a
// recording runs at the moment it starts and does nothing otherwise, so a second press, or a stop
// that came from the hot key in between, never starts a new meeting. It holds no view: the bar's
// screen or the compact window may be gone by the time the stop ends.
QCoro::Task<> stopRecordingOnly(QPointer<SessionManager> sessionManager, QPointer<AppSettings> settings);

} // namespace nuvra
