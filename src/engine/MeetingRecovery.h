#pragma once

#include "core/MeetingSession.h"
#include "core/Result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace nuvra {

class AppSettings;
class SessionManager;

// The meetings that are on disk nowhere but in their crash copy: one that a crash or a forced quit
// interrupted, offered back and finished once the user takes it, and one whose file could not be
// written, which the review tries again or saves elsewhere. Such a meeting's copy goes only once its
// file is written; until then the copy is the meeting's one safe place. The manager owns it and
// keeps the phase and the session; it changes them only through the manager.
class MeetingRecovery : public QObject {
    Q_OBJECT

public:
    explicit MeetingRecovery(SessionManager& manager);

    // SessionManager::recoverableMeeting.
    std::optional<MeetingSession> recoverableMeeting() const;
    // SessionManager::recoverSession with the settings.
    QCoro::Task<> finish(MeetingSession session, QPointer<AppSettings> settings);
    // SessionManager::retryMeetingFile.
    QCoro::Task<> retryMeetingFile(QPointer<AppSettings> settings);
    // SessionManager::saveMeetingFileAs.
    Result<void> saveMeetingFileAs(const QUuid& sessionId, const QString& path);

private:
    SessionManager& m_manager;
    bool m_retrying = false;
};

} // namespace nuvra
