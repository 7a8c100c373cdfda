#include "engine/AudioFileImport.h"

#include "core/AppSettings.h"
#include "engine/AudioFileTranscriber.h"
#include "engine/EngineLog.h"
#include "engine/MeetingSummary.h"
#include "engine/NotificationService.h"
#include "engine/SessionManager.h"
#include "engine/SoundPlayer.h"
#include "engine/SpeechModel.h"

#include <QFileInfo>

namespace nuvra {

const ComponentLog console = engineLog("SessionManager");

AudioFileImport::AudioFileImport(SessionManager& manager)
    : m_manager(manager) {}

QCoro::Task<> AudioFileImport::transcribe(QUrl url, QPointer<AppSettings> settings) {
    QPointer self(this);
    using Phase = SessionManager::Phase;
    SessionManager& manager = m_manager;
    if (manager.m_phase != Phase::idle && manager.m_phase != Phase::ready &&
        manager.m_phase != Phase::review) {
        console.info() << "audio file refused: a meeting is being recorded or finished";
        co_return;
    }
    manager.setPhase(Phase::processing);
    manager.setFileTranscriptionProgress(0);

    const QString locale = settings->speechLanguage();
    const QStringList modelFolders = manager.m_environment.speechModelFolders;
    if (!SpeechModel::find(locale, modelFolders)) {
        manager.setPhase(Phase::idle);
        co_return;
    }
    AudioFileTranscriber transcriber(modelFolders);
    connect(&transcriber, &AudioFileTranscriber::progressChanged, this,
            [&manager](double progress) { manager.setFileTranscriptionProgress(progress); });
    auto transcribing = transcriber.transcribe(url.toLocalFile(), locale);
    const auto segments = co_await transcribing;
    if (!self)
        co_return;
    if (!segments) {
        manager.debugLog(QStringLiteral("Audio file transcription failed: ") +
                         DebugLog::errorText(segments.error()));
        manager.setPhase(Phase::idle);
        co_return;
    }
    manager.setFileTranscriptionProgress(1);

    MeetingSession session;
    session.title = QFileInfo(url.toLocalFile()).completeBaseName();
    session.startTime = manager.now();
    session.endTime = session.startTime;
    session.captureMode = CaptureMode::call;
    session.utterances = AudioFileTranscriber::utterancesFromSegments(*segments);
    session.audioFileURL = url;
    manager.setSession(session);

    if (const QString transcript = manager.m_session.transcriptText(); !transcript.isEmpty()) {
        auto request = manager.requestSummary(settings, transcript);
        const auto reply = co_await request;
        if (!self)
            co_return;
        if (reply)
            manager.updateSession([&](MeetingSession& s) { MeetingSummary::apply(*reply, s); });
        else
            manager.debugLog(QStringLiteral("Summary generation for audio file failed: ") +
                             DebugLog::errorText(reply.error()));
    }
    manager.setPhase(Phase::review);
    manager.m_environment.soundPlayer->play(QString::fromLatin1(SoundPlayer::glass));
    manager.m_notifications->notifySummaryReady(manager.m_session.title);
}

} // namespace nuvra
