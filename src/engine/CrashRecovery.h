#pragma once

#include "core/MeetingSession.h"
#include "core/UserDefaults.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace nuvra {

// Keeps a copy of the live meeting in the preferences while a recording runs, so that a session a
// crash or a forced quit interrupted can be offered back at the next launch.
//
// Stored values: "crashRecovery.session", the session's JSON record as bytes, rewritten every interval
// (the first copy one interval after the auto-save starts); "crashRecovery.wasRecording", true from the
// start of the auto-save until the copy is cleared or recovered. The flag alone, without a copy, never
// offers a recovery. Nothing here reports an error: a copy that does not decode is dropped on recovery.
//
// Main thread only, like the preferences it writes; every snapshot is taken there, so it is a
// consistent copy of the session.
class CrashRecovery : public QObject {
    Q_OBJECT

public:
    using Snapshot = std::function<MeetingSession()>;

    static constexpr auto sessionKey = "crashRecovery.session";
    static constexpr auto wasRecordingKey = "crashRecovery.wasRecording";
    static constexpr std::chrono::milliseconds defaultInterval = std::chrono::seconds(5);

    explicit CrashRecovery(UserDefaults defaults, std::chrono::milliseconds interval = defaultInterval,
                           QObject* parent = nullptr);

    bool hasRecoverableSession() const;
    // The stored session, or none when there is no copy or it does not decode. Any copy is removed
    // and the flag cleared; without a copy nothing changes.
    std::optional<MeetingSession> recoverSession();
    // The stored session, or none when there is no copy or it does not decode; reading changes
    // nothing, so a copy survives until the user has decided what becomes of it.
    std::optional<MeetingSession> loadSession() const;
    // Replaces a running auto-save; the copy already stored stays until the next save overwrites it.
    void startAutoSave(Snapshot snapshot);
    // Stops the auto-save and removes the copy and the flag.
    void clear();
    // Stops the auto-save after one last copy, keeping it and the flag: the meeting is then offered
    // back at the next launch, for when it could not be kept anywhere else.
    void stopAutoSave();

    bool isAutoSaving() const { return m_timer.isActive(); }

Q_SIGNALS:
    // A new copy is on disk.
    void sessionSaved();

private:
    void save();

    UserDefaults m_defaults;
    QTimer m_timer;
    Snapshot m_snapshot;
};

} // namespace nuvra
