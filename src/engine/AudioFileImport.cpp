#include "engine/AudioFileImport.h"

#include "core/AppSettings.h"
#include "core/BackgroundJob.h"
#include "engine/AudioFileDecoder.h"
#include "engine/AudioFileTranscriber.h"
#include "engine/EngineLog.h"
#include "engine/MeetingSummary.h"
#include "engine/NotificationService.h"
#include "engine/SessionManager.h"
#include "engine/SoundPlayer.h"
#include "engine/SpeechModel.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>

#include <algorithm>

namespace nuvra {

const ComponentLog console = engineLog("SessionManager");

AudioFileImport::AudioFileImport(SessionManager& manager)
    : m_manager(manager) {}

QCoro::Task<> AudioFileImport::transcribe(QUrl url, QPointer<AppSettings> settings) {
    QPointer self(this);
    using Phase = SessionManager::Phase;
    SessionManager& manager = m_manager;
    // What the previous file's failure said is no longer news once another file is dropped.
    manager.setFileTranscriptionError(QString());
    if (manager.m_phase != Phase::idle && manager.m_phase != Phase::ready &&
        manager.m_phase != Phase::review) {
        console.info() << "audio file refused: a meeting is being recorded or finished";
        co_return;
    }
    // Before the phase, so the processing screen knows from its start that a file is on its way.
    manager.setIsTranscribingFile(true);
    manager.setFileTranscriptionProgress(0);
    manager.m_summarySkipped = false;
    manager.setPhase(Phase::processing);

    // A failure sends the window back to idle with its reason, which the idle screen shows; the
    // reason is in place before the phase moves, so the screen finds it as it appears.
    const auto fail = [&manager](const Error& error) {
        manager.debugLog(QStringLiteral("Audio file transcription failed: ") + DebugLog::errorText(error));
        console.warning().noquote() << "Audio file transcription failed:" << error.description();
        manager.setFileTranscriptionError(error.description());
        manager.setIsTranscribingFile(false);
        manager.setPhase(Phase::idle);
    };

    const QString locale = settings->speechLanguage();
    const QStringList modelFolders = manager.m_environment.speechModelFolders;
    if (const auto model = SpeechModel::find(locale, modelFolders); !model) {
        fail(model.error());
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
        fail(segments.error());
        co_return;
    }
    // The meeting lasts as long as its file plays. The container's word for it, read off the main
    // thread; a file that does not say lasts at least to its last word.
    auto measuring = BackgroundJob::run([path = url.toLocalFile()] {
        const auto file = AudioFileDecoder::open(path);
        return file ? file.value()->durationSeconds() : 0.0;
    });
    const double fileSeconds = co_await measuring;
    if (!self)
        co_return;
    manager.setFileTranscriptionProgress(1);

    MeetingSession session;
    session.title = QFileInfo(url.toLocalFile()).completeBaseName();
    session.startTime = manager.now();
    const double lastWord = segments->isEmpty() ? 0.0 : segments->last().timestamp;
    session.endTime = session.startTime->addingSeconds(std::max(fileSeconds, lastWord));
    session.captureMode = CaptureMode::call;
    session.utterances = AudioFileTranscriber::utterancesFromSegments(*segments);
    session.audioFileURL = url;
    manager.setSession(session);

    if (const QString transcript = manager.m_session.transcriptText(); !transcript.isEmpty()) {
        auto request = manager.askForSummary(settings, transcript);
        const std::optional<Result<QString>> reply = co_await request;
        if (!self)
            co_return;
        // None: skipped by the user, who then reviews the transcript alone.
        if (reply && *reply) {
            manager.updateSession([&](MeetingSession& s) { MeetingSummary::apply(**reply, s); });
        } else if (reply) {
            manager.debugLog(QStringLiteral("Summary generation for audio file failed: ") +
                             DebugLog::errorText(reply->error()));
            manager.setSummaryError(reply->error().description());
        }
    }
    manager.setIsTranscribingFile(false);
    manager.setPhase(Phase::review);
    manager.m_environment.soundPlayer->play(QString::fromLatin1(SoundPlayer::glass));
    manager.m_notifications->notifySummaryReady(manager.m_session.title);
}

} // namespace nuvra
