#pragma once

#include "core/MeetingSession.h"
#include "core/SerialWorker.h"
#include "core/UserDefaults.h"

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace nuvra {

// Keeps a copy of the live meeting in the preferences while a recording runs, so that a session a
// crash or a forced quit interrupted can be offered back at the next launch.
//
// Stored values: "crashRecovery.session", the session's JSON record as bytes, rewritten every interval
// (the first copy one interval after the auto-save starts); "crashRecovery.wasRecording", true from the
// start of the auto-save until the copy is cleared or recovered. The flag alone, without a copy, never
// offers a recovery. A copy that does not decode is dropped on recovery. A copy that cannot be written
// (the preferences' disk is full) leaves the last one written in place and is reported (saveError())
// until a later copy gets through: every interval tries again.
//
// A copy that no stop cleared belongs to a meeting that is on disk nowhere else (its file could not
// be written, or the process ended). The next recording does not save over it: its start moves the
// copy to "crashRecovery.unsavedSessions", a map from session id to copy, where it stays until the
// meeting is written or the user discards it, and from where the next launch offers it.
//
// Called on the main thread, where every snapshot is taken, so it is a consistent copy of the session.
// The copies are encoded and written off it, one after another in the order they were taken: a long
// meeting's copy runs to megabytes, and the preferences file is synced to the disk with every write,
// which on a busy disk takes seconds. While a copy is still being written the next one waits for it
// and is then taken afresh, so a slow disk never builds a queue. Whatever reads or changes the stored
// copy here first lets the copies under way land (clear() drops those not yet begun), so a later copy
// never comes down over an earlier one, nor over a cleared one.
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
    // The future gives true once that copy is on disk, false when there is no auto-save or a clear()
    // came first.
    QFuture<bool> saveNow();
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
    // Why the last copy did not reach the disk (a full disk, a file-size limit), a sentence for the
    // user; empty once a copy is written, and after clear(). The copy on disk is then the last one
    // written, and the next interval tries again.
    QString saveError() const { return m_saveError; }

    // What became of one copy: written, or why not; neither when it was dropped unwritten (a clear()
    // or a new auto-save came first).
    struct CopyOutcome {
        bool written = false;
        QString failure;
    };

Q_SIGNALS:
    // A new copy is on disk.
    void sessionSaved();
    void saveErrorChanged();

private:
    void save();
    QFuture<CopyOutcome> write(MeetingSession session);
    void setSaveError(const QString& error);
    // Waits for the copies under way to be on disk.
    void settle() const;

    UserDefaults m_defaults;
    QTimer m_timer;
    Snapshot m_snapshot;
    // Copies handed to the writer whose end the main thread has not yet heard of.
    int m_copiesUnderWay = 0;
    // An interval passed while a copy was under way: the next copy follows that one at once.
    bool m_copyDue = false;
    QString m_saveError;
    // Raised by clear() and by a new auto-save: a copy handed over before it is neither written any
    // more nor announced.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
    // Last, so that it goes first and waits for the copies still under way.
    SerialWorker m_writer;
};

} // namespace nuvra
