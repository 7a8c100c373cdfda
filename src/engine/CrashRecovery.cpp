#include "engine/CrashRecovery.h"

#include "engine/EngineLog.h"

namespace nuvra {

namespace {
const ComponentLog console = engineLog("CrashRecovery");
} // namespace

CrashRecovery::CrashRecovery(UserDefaults defaults, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults)) {
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &CrashRecovery::save);
}

bool CrashRecovery::hasRecoverableSession() const {
    return m_defaults.boolean(wasRecordingKey) &&
           m_defaults.object(sessionKey).typeId() == QMetaType::QByteArray;
}

std::optional<MeetingSession> CrashRecovery::recoverSession() {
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
    const QVariant stored = m_defaults.object(sessionKey);
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    Result<MeetingSession> session = MeetingSession::decode(stored.toByteArray());
    if (!session) {
        console.warning().noquote() << "The saved session could not be read:"
                                    << session.error().description();
        return std::nullopt;
    }
    return std::move(session).value();
}

void CrashRecovery::startAutoSave(Snapshot snapshot) {
    m_defaults.set(wasRecordingKey, true);
    m_snapshot = std::move(snapshot);
    // start() on a running timer restarts it, so there is only ever one auto-save.
    m_timer.start();
}

void CrashRecovery::clear() {
    m_timer.stop();
    m_snapshot = nullptr;
    m_defaults.remove(sessionKey);
    m_defaults.set(wasRecordingKey, false);
}

void CrashRecovery::stopAutoSave() {
    if (!m_snapshot)
        return;
    save();
    m_timer.stop();
    m_snapshot = nullptr;
}

void CrashRecovery::save() {
    if (!m_snapshot)
        return;
    m_defaults.set(sessionKey, m_snapshot().encode());
    Q_EMIT sessionSaved();
}

} // namespace nuvra
