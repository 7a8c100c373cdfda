#include "engine/CrashRecovery.h"

#include "core/BackgroundJob.h"
#include "core/FileWrite.h"
#include "engine/EngineLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("CrashRecovery");

// On the writer's thread. A preferences store serves one thread, so the writer opens its own on the
// same file; Qt shares one in-memory copy of a file between its stores, so the main thread's store
// sees the new copy as soon as it is written.
CrashRecovery::CopyOutcome writeCrashCopy(const QString& fileName, const MeetingSession& session,
                                          quint64 generation, const std::atomic<quint64>& current) {
    if (current.load() != generation)
        return {};
    UserDefaults defaults(fileName);
    const Result<void> written = defaults.setOnDisk(CrashRecovery::sessionKey, session.encode());
    if (!written)
        return {false, written.error().description()};
    return {true, QString()};
}

} // namespace

CrashRecovery::CrashRecovery(UserDefaults defaults, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults)) {
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &CrashRecovery::save);
}

bool CrashRecovery::hasRecoverableSession() const {
    settle();
    return (m_defaults.boolean(wasRecordingKey) &&
            m_defaults.object(sessionKey).typeId() == QMetaType::QByteArray) ||
           !m_defaults.dictionary(unsavedSessionsKey).value_or(QVariantMap()).isEmpty();
}

std::optional<MeetingSession> CrashRecovery::recoverSession() {
    settle();
    const QVariant stored = m_defaults.object(sessionKey);
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    Result<MeetingSession> session = MeetingSession::decode(stored.toByteArray());
    m_defaults.remove(sessionKey);
    m_defaults.set(wasRecordingKey, false);
    if (!session) {
        console.warning().noquote() << "The saved session could not be read and was dropped:"
                                    << session.error().description();
        return std::nullopt;
    }
    return std::move(session).value();
}

std::optional<MeetingSession> CrashRecovery::loadSession() const {
    settle();
    const QVariant stored = m_defaults.object(sessionKey);
    if (stored.typeId() == QMetaType::QByteArray) {
        Result<MeetingSession> session = MeetingSession::decode(stored.toByteArray());
        if (!session) {
            console.warning().noquote()
                << "The saved session could not be read:" << session.error().description();
            return std::nullopt;
        }
        return std::move(session).value();
    }
    std::optional<MeetingSession> earliest;
    const QVariantMap unsaved = m_defaults.dictionary(unsavedSessionsKey).value_or(QVariantMap());
    for (const QVariant& copy : unsaved) {
        Result<MeetingSession> session = MeetingSession::decode(copy.toByteArray());
        if (session && (!earliest || session->startTime < earliest->startTime))
            earliest = std::move(session).value();
    }
    return earliest;
}

void CrashRecovery::startAutoSave(Snapshot snapshot) {
    // The last copy of the meeting before, written as that meeting stopped, decides what is left;
    // the end of its write, heard later, is no copy of this one.
    settle();
    ++*m_generation;
    m_copyDue = false;
    const QVariant left = m_defaults.object(sessionKey);
    const Result<MeetingSession> leftSession = left.typeId() == QMetaType::QByteArray
                                                   ? MeetingSession::decode(left.toByteArray())
                                                   : Result<MeetingSession>(Error::message(QString()));
    // The recording's own copy, when its auto-save is started again, is simply saved over.
    const bool sameMeeting = leftSession && snapshot && leftSession->id == snapshot().id;
    if (left.typeId() == QMetaType::QByteArray && !sameMeeting) {
        // A copy that does not decode is kept too, under a name of its own: it is still the user's.
        const QUuid id = leftSession ? leftSession->id : QUuid::createUuid();
        QVariantMap unsaved = m_defaults.dictionary(unsavedSessionsKey).value_or(QVariantMap());
        unsaved.insert(id.toString(QUuid::WithoutBraces), left);
        m_defaults.set(unsavedSessionsKey, unsaved);
        m_defaults.remove(sessionKey);
        console.info().noquote() << "Kept the copy of an unsaved meeting aside for the new recording";
    }
    m_defaults.set(wasRecordingKey, true);
    m_snapshot = std::move(snapshot);
    // start() on a running timer restarts it, so there is only ever one auto-save.
    m_timer.start();
}

QFuture<bool> CrashRecovery::saveNow() {
    if (!m_snapshot)
        return QtFuture::makeReadyFuture(false);
    // The copy just taken is as fresh as one can be; the next is due an interval after it.
    if (m_timer.isActive())
        m_timer.start();
    return write(m_snapshot()).then([](const CopyOutcome& outcome) { return outcome.written; });
}

void CrashRecovery::discard(const QUuid& sessionId) {
    settle();
    const QVariant current = m_defaults.object(sessionKey);
    if (current.typeId() == QMetaType::QByteArray) {
        const Result<MeetingSession> session = MeetingSession::decode(current.toByteArray());
        if (session && session->id == sessionId) {
            m_defaults.remove(sessionKey);
            m_defaults.set(wasRecordingKey, false);
        }
    }
    QVariantMap unsaved = m_defaults.dictionary(unsavedSessionsKey).value_or(QVariantMap());
    if (unsaved.remove(sessionId.toString(QUuid::WithoutBraces)) > 0) {
        if (unsaved.isEmpty())
            m_defaults.remove(unsavedSessionsKey);
        else
            m_defaults.set(unsavedSessionsKey, unsaved);
    }
}

Result<QString> CrashRecovery::keepUndecodableCopy() {
    const QByteArray copy = m_defaults.object(sessionKey).toByteArray();
    const QString folder = QFileInfo(m_defaults.fileName()).absolutePath();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    QString path;
    bool nameTaken = true;
    for (int attempt = 1; nameTaken; ++attempt) {
        path = folder + QStringLiteral("/Nuvra-unreadable-meeting-") + stamp +
               (attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString()) + QStringLiteral(".json");
        nameTaken = false;
        if (!QDir().mkpath(folder))
            return Error::message(QStringLiteral("The folder “%1” could not be created.").arg(folder));
        const Result<void, FileWriteError> written = FileWrite::createNew(path, copy, &nameTaken);
        if (!written)
            return Error::message(written.error().errorDescription());
    }
    // Like the preferences it came from, the meeting is the user's alone to read.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    console.warning().noquote() << "The saved session could not be read; it was kept as" << path;
    clear();
    return path;
}

void CrashRecovery::clear() {
    m_timer.stop();
    m_snapshot = nullptr;
    m_copyDue = false;
    // Copies not yet begun are dropped; one being written is let finish, so the removal comes last.
    ++*m_generation;
    settle();
    m_defaults.remove(sessionKey);
    m_defaults.set(wasRecordingKey, false);
    setSaveError(QString());
}

void CrashRecovery::stopAutoSave() {
    if (!m_snapshot)
        return;
    write(m_snapshot());
    m_timer.stop();
    m_snapshot = nullptr;
    m_copyDue = false;
}

void CrashRecovery::save() {
    if (!m_snapshot)
        return;
    if (m_copiesUnderWay > 0) {
        m_copyDue = true;
        return;
    }
    write(m_snapshot());
}

QFuture<CrashRecovery::CopyOutcome> CrashRecovery::write(MeetingSession session) {
    const quint64 generation = m_generation->load();
    QFuture<CopyOutcome> writing = m_writer.run(
        [fileName = m_defaults.fileName(), session = std::move(session), generation, current = m_generation] {
            return writeCrashCopy(fileName, session, generation, *current);
        });
    ++m_copiesUnderWay;
    BackgroundJob::whenFinished(writing, this, [this, generation](const CopyOutcome& outcome) {
        --m_copiesUnderWay;
        if (generation == m_generation->load()) {
            // A copy that did not reach the disk is no refuge: the user hears of it at once, and the
            // next interval tries again with the meeting as it is then.
            if (!outcome.failure.isEmpty()) {
                if (outcome.failure != m_saveError)
                    console.warning().noquote() << "The crash copy could not be saved:" << outcome.failure;
                setSaveError(outcome.failure);
            } else if (outcome.written) {
                setSaveError(QString());
                Q_EMIT sessionSaved();
            }
        }
        if (std::exchange(m_copyDue, false))
            save();
    });
    return writing;
}

void CrashRecovery::setSaveError(const QString& error) {
    if (m_saveError == error)
        return;
    m_saveError = error;
    Q_EMIT saveErrorChanged();
}

void CrashRecovery::settle() const {
    m_writer.waitForDone();
}

} // namespace nuvra
