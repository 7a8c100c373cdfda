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
// A copy that no stop cleared belongs to a meeting that is on disk nowhere else (its file could not
// be written, or the process ended). The next recording does not save over it: its start moves the
// copy to "crashRecovery.unsavedSessions", a map from session id to copy, where it stays until the
// meeting is written or the user discards it, and from where the next launch offers it.
//
// Main thread only, like the preferences it writes; every snapshot is taken there, so it is a
// consistent copy of the session.
class CrashRecovery : public QObject {
    Q_OBJECT

public:
    using Snapshot = std::function<MeetingSession()>;

    static constexpr auto sessionKey = "crashRecovery.session";
    static constexpr auto wasRecordingKey = "crashRecovery.wasRecording";
    static constexpr auto unsavedSessionsKey = "crashRecovery.unsavedSessions";
    static constexpr std::chrono::milliseconds defaultInterval = std::chrono::seconds(5);

    explicit CrashRecovery(UserDefaults defaults, std::chrono::milliseconds interval = defaultInterval,
                           QObject* parent = nullptr);

    bool hasRecoverableSession() const;
    // The stored session, or none when there is no copy or it does not decode. Any copy is removed
    // and the flag cleared; without a copy nothing changes.
    std::optional<MeetingSession> recoverSession();
    // The stored session (the last recording's copy, else the earliest-started meeting kept unsaved),
    // or none when there is no copy or it does not decode; reading changes nothing, so a copy
    // survives until the user has decided what becomes of it.
    std::optional<MeetingSession> loadSession() const;
    // Replaces a running auto-save. A copy left by an earlier meeting is kept aside, never saved over.
    void startAutoSave(Snapshot snapshot);
    // Saves a copy at once, without waiting for the next interval: the finished meeting, just before
    // its file is written, so that a copy left by a kill during the write is the meeting as written.
    void saveNow();
    // Removes the copy of the meeting with this id, wherever it is kept: the meeting is now in the
    // vault, or the user gave it up. A running recording's own copy is another meeting's and stays.
    void discard(const QUuid& sessionId);
    // A copy that no longer decodes (cut short, written by another version) is still all there is of
    // its meeting: its bytes go into a file of their own beside the preferences, named
    // "Nuvra-unreadable-meeting-<date and time>.json", and only then does the copy leave the
    // preferences. Returns the file's path, or why it could not be written (the copy then stays).
    Result<QString> keepUndecodableCopy();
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
