#include "engine/LiveRecording.h"

#include "core/AppSettings.h"
#include "engine/AudioBuffer.h"
#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"
#include "engine/EngineLog.h"
#include "engine/LoopTask.h"
#include "engine/SampleConverter.h"
#include "engine/SoundPlayer.h"
#include "engine/SpeechRecognizer.h"
#include "engine/SuggestionEngine.h"
#include "engine/TranscriptLogger.h"
#include "engine/UtteranceStream.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTextBoundaryFinder>

namespace nuvra {

const ComponentLog console = engineLog("SessionManager");

namespace {

constexpr float silenceLevel = 0.001f;
constexpr float quietLevel = 0.02f;
constexpr double commitAgeSeconds = 8.0;
constexpr int commitLength = 151;
constexpr std::chrono::seconds feedDrainTimeout{10};
constexpr std::chrono::milliseconds feedDrainPollInterval{10};

// Characters as the user counts them, so accents and emoji weigh one each.
int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString levelText(const AudioLevel& level) {
    QString text;
    QDebug(&text).nospace().noquote() << level;
    return text;
}

} // namespace

LiveRecording::LiveRecording(SessionManager& manager, RecordingSetup::Parts parts)
    : m_manager(manager)
    , m_environment(manager.m_environment)
    , m_transcriptLogger(std::move(parts.transcriptLogger))
    , m_suggestionEngine(std::move(parts.suggestionEngine))
    , m_audioCapture(std::move(parts.audioCapture))
    , m_audioRecorder(std::move(parts.audioRecorder))
    , m_speechRecognizer(std::move(parts.speechRecognizer)) {}

LiveRecording::~LiveRecording() {
    // The loops hold the recording weakly; cancelling lets each end at its next
    // check.
    for (const auto& task : {m_suggestionTask, m_audioFeedTask, m_transcriptTask})
        if (task)
            task->cancel();
    if (m_audioCapture)
        m_audioCapture->stopCapture();
}

void LiveRecording::start() {
    // A pause pressed during the set-up found no capture to hold.
    if (m_manager.m_isPaused)
        m_audioCapture->pause();
    // A failed reconnection of an earlier recording says nothing about this one.
    m_manager.setAudioReconnectError(QString());

    // Recognition that breaks off mid-meeting leaves the recording with audio
    // only, as a failed start does; the transcript panel says so. The recognizer
    // is this recording's alone.
    connect(m_speechRecognizer.get(), &SpeechRecognizer::recognitionFailed, this,
            [this] { m_manager.setSpeechRecognitionFailed(true); });

    m_audioFeedTask = std::make_shared<LoopTask>();
    audioFeedLoop(m_audioFeedTask, m_audioCapture, m_speechRecognizer, false);
    m_transcriptTask = std::make_shared<LoopTask>();
    transcriptLoop(m_transcriptTask, m_speechRecognizer);

    m_lastBlockTime = m_manager.now();
    m_blockWatch.setInterval(std::chrono::seconds(1));
    connect(&m_blockWatch, &QTimer::timeout, this, &LiveRecording::checkForMissingBlocks);
    m_blockWatch.start();
}

void LiveRecording::restartSilenceCount() {
    m_lastBlockTime = m_manager.now();
}

void LiveRecording::checkForMissingBlocks() {
    SessionManager& manager = m_manager;
    const Date current = manager.now();
    if (manager.m_phase != SessionManager::Phase::recording || manager.m_isPaused) {
        m_lastBlockTime = current;
        return;
    }
    // Silent blocks before the gap count too, as they would had the blocks gone on.
    warnIfSilentSince(manager.m_silenceStartTime.value_or(m_lastBlockTime), current);
}

void LiveRecording::warnIfSilentSince(Date since, Date current) {
    if (current.secondsSince(since) > SessionManager::silenceThreshold && !m_manager.m_showSilenceWarning &&
        !m_silenceWarningHeld)
        m_manager.setShowSilenceWarning(true);
}

void LiveRecording::reportLostAudio(const QString& reason) {
    m_manager.debugLog(QStringLiteral("Audio stream lost: ") + reason);
    if (m_manager.m_phase != SessionManager::Phase::recording)
        return;
    // Not the silence the user may have dismissed: the microphone is gone until a reconnection.
    m_silenceWarningHeld = false;
    m_manager.setShowSilenceWarning(true);
}

QCoro::Task<> LiveRecording::drainCapture() {
    if (m_audioCapture)
        m_audioCapture->stopCapture();
    const std::shared_ptr<LoopTask> feed = m_audioFeedTask;
    if (!feed)
        co_return;
    // Polled, as the stop's other drains are; handing on a block takes microseconds, so the bound
    // only guards against a loop that never ends.
    QElapsedTimer waited;
    waited.start();
    while (!feed->isFinished() && std::chrono::milliseconds(waited.elapsed()) < feedDrainTimeout)
        co_await QCoro::sleepFor(feedDrainPollInterval);
}

std::shared_ptr<LoopTask> LiveRecording::endLoops() {
    for (auto* task : {&m_suggestionTask, &m_audioFeedTask}) {
        if (*task)
            (*task)->cancel();
        task->reset();
    }
    return std::exchange(m_transcriptTask, nullptr);
}

std::optional<QUrl> LiveRecording::finishAudioFile() {
    if (!m_audioRecorder)
        return std::nullopt;
    // The rate converter of a reconnected device still holds the last
    // milliseconds of the meeting.
    if (m_recorderConverter && m_audioRecorder->isOpen()) {
        const AudioBuffer tail = m_recorderConverter->flush();
        if (tail.frameCount() > 0)
            recordBlock(tail);
    }
    m_recorderConverter.reset();
    const auto fileURL = m_audioRecorder->finish();
    m_audioRecorder.reset();
    return fileURL;
}

void LiveRecording::reconnect(AppSettings& settings) {
    // Another device's silence is not the one the user dismissed.
    m_silenceWarningHeld = false;
    m_lastBlockTime = m_manager.now();
    if (m_audioFeedTask)
        m_audioFeedTask->cancel();
    // With its loop gone nobody would take the old device's blocks, and they
    // would pile up for the rest of the meeting; two devices feeding one
    // recording would interleave besides.
    if (m_audioCapture)
        m_audioCapture->stopCapture();
    startReconnectedCapture(QPointer<AppSettings>(&settings));
}

QCoro::Task<> LiveRecording::startReconnectedCapture(QPointer<AppSettings> settings) {
    QPointer self(this);
    QPointer<SessionManager> manager(&m_manager);
    if (!settings)
        co_return;
    const quint64 generation = ++m_reconnectGeneration;
    auto capture = std::make_shared<AudioCapture>(m_environment.audioSystem);
    auto starting = capture->startCapture(settings ? settings->selectedMicID() : std::nullopt);
    const auto started = co_await starting;
    if (!manager)
        co_return;
    if (!started) {
        console.warning().noquote() << "audio reconnect failed:" << started.error().description();
        // The old device was let go, so still no audio arrives; the user may try again, for
        // instance once the sound server is back.
        if (self && manager->m_phase == SessionManager::Phase::recording &&
            generation == m_reconnectGeneration) {
            // Before the warning shows again, so that it shows with the reason.
            manager->setAudioReconnectError(started.error().description());
            manager->setShowSilenceWarning(true);
        }
        co_return;
    }
    // A stop, or a newer reconnection, came while the device started.
    if (!self || manager->m_phase != SessionManager::Phase::recording ||
        generation != m_reconnectGeneration) {
        capture->stopCapture();
        co_return;
    }
    if (m_audioFeedTask)
        m_audioFeedTask->cancel();
    m_audioCapture = capture;
    // Paused means no audio is taken, whichever device it comes from.
    if (manager->m_isPaused)
        capture->pause();
    m_lastBlockTime = manager->now();
    manager->setAudioReconnectError(QString());
    m_audioFeedTask = std::make_shared<LoopTask>();
    audioFeedLoop(m_audioFeedTask, capture, m_speechRecognizer, true);
    manager->announcePartsChanged();
}

QCoro::Task<> LiveRecording::audioFeedLoop(std::shared_ptr<LoopTask> task,
                                           std::shared_ptr<AudioCapture> capture,
                                           std::shared_ptr<SpeechRecognizer> recognizer, bool reconnected) {
    QPointer self(this);
    QPointer<SessionManager> manager(&m_manager);
    const auto finished = qScopeGuard([task] { task->markFinished(); });
    const auto stream = capture->bufferStream();
    if (!stream) {
        // The device may have broken off while the recording was still being set up.
        if (!capture->lossReason().isEmpty())
            reportLostAudio(capture->lossReason());
        else if (!reconnected)
            m_manager.debugLog(QStringLiteral("ERROR: bufferStream is nil!"));
        co_return;
    }
    if (!reconnected)
        m_manager.debugLog(QStringLiteral("Audio feed loop starting"));
    qint64 bufferCount = 0;
    for (;;) {
        const auto buffer = co_await stream->next();
        if (!buffer || !self || task->isCancelled())
            break;
        feedBuffer(*buffer, *capture, recognizer.get(), reconnected);
        if (!reconnected) {
            ++bufferCount;
            if (bufferCount == 1 || bufferCount % 100 == 0)
                m_manager.debugLog(QStringLiteral("Audio buffer #%1, level=%2")
                                       .arg(bufferCount)
                                       .arg(levelText(capture->audioLevel())));
        }
    }
    if (manager && !reconnected)
        manager->debugLog(QStringLiteral("Audio feed loop ended after %1 buffers").arg(bufferCount));
    // A stream that ends without the loop being told to stop has lost its device.
    if (self && !task->isCancelled() && !capture->lossReason().isEmpty())
        reportLostAudio(capture->lossReason());
}

void LiveRecording::feedBuffer(const AudioBuffer& buffer, const AudioCapture& capture,
                               SpeechRecognizer* recognizer, bool reconnected) {
    SessionManager& manager = m_manager;
    // The meters and the no-audio warning are for a meeting that goes on; the blocks a stop still
    // hands on would show the stopped capture's zero level.
    if (manager.m_phase == SessionManager::Phase::recording) {
        const AudioLevel level = capture.audioLevel();
        manager.setAudioLevel(level);
        const Date current = manager.now();
        m_lastBlockTime = current;

        if (level.rms < silenceLevel) {
            if (!manager.m_silenceStartTime)
                manager.setSilenceStartTime(current);
            else
                warnIfSilentSince(*manager.m_silenceStartTime, current);
        } else {
            manager.setSilenceStartTime(std::nullopt);
            manager.setShowSilenceWarning(false);
            m_silenceWarningHeld = false;
        }
    }

    // Measured on the block itself: blocks that waited in the queue for the recognizer, or that a
    // stop hands on, are long past the meter's latest level.
    if (!reconnected && recognizer &&
        AudioLevel::measure(buffer.samples, buffer.channelCount).rms < quietLevel)
        recognizer->noteSilence();

    if (m_audioRecorder && m_audioRecorder->isOpen()) {
        const AudioFormat target = m_audioRecorder->format();
        if (buffer.sampleRate == target.sampleRate && buffer.channelCount == target.channelCount) {
            recordBlock(buffer);
        } else {
            // A reconnected device may run at another rate; the file keeps the one it
            // was opened with.
            if (!m_recorderConverter)
                m_recorderConverter =
                    std::make_unique<SampleConverter>(target.sampleRate, target.channelCount);
            const AudioBuffer converted = m_recorderConverter->convert(buffer);
            if (converted.frameCount() > 0)
                recordBlock(converted);
        }
    }

    // The microphone hears our own cues too; recognition gets silence for blocks
    // captured while one of them sounded.
    if (recognizer) {
        const auto stream = capture.bufferStream();
        const qsizetype queuedBehind = stream ? stream->queuedCount() : 0;
        recognizer->appendAudio(m_environment.soundPlayer->ownSoundGate().admit(buffer, queuedBehind));
    }
}

void LiveRecording::recordBlock(const AudioBuffer& block) {
    const Result<void> written = m_audioRecorder->write(block);
    if (written)
        return;
    // A block the file refuses is left out of it and the meeting goes on, transcript and all; later
    // blocks are still tried, as space may come back. The user hears of the first refusal at once:
    // a recording that stops growing without a word is found out only when it is played.
    if (m_manager.m_audioFileError.isEmpty()) {
        m_manager.debugLog(QStringLiteral("Audio file write failed: ") + written.error().description());
        console.warning().noquote() << written.error().description();
        m_manager.setAudioFileError(written.error().description());
    }
}

QCoro::Task<> LiveRecording::transcriptLoop(std::shared_ptr<LoopTask> task,
                                            std::shared_ptr<SpeechRecognizer> recognizer) {
    // The loop touches only the manager's session and its own locals; the stop
    // lets it run on past the end of this recording while the recognizer hands
    // out its last words.
    QPointer<SessionManager> self(&m_manager);
    const auto finished = qScopeGuard([task] { task->markFinished(); });
    // Without a recognizer the stream has ended before it began.
    UtteranceStream stream(recognizer.get());
    // A loop waiting for words that may never come must still end when it is
    // cancelled.
    connect(task.get(), &LoopTask::woke, &stream, [&stream, task = task.get()] {
        if (task->isCancelled())
            stream.finish();
    });
    self->debugLog(QStringLiteral("Transcript loop started, waiting for utterances..."));
    Date lastCommitTime = self->now();
    int committedCharacterCount = 0;
    for (;;) {
        auto next = stream.next();
        const auto piece = co_await next;
        if (!piece || !self || task->isCancelled())
            break;
        const Utterance& utterance = piece->utterance;
        const int length = graphemeCount(utterance.text);
        const double elapsed = self->now().secondsSince(lastCommitTime);
        const int grown = length - committedCharacterCount;
        self->upsertUtterance(utterance);
        if (!piece->isFinal && (elapsed > commitAgeSeconds || grown >= commitLength)) {
            lastCommitTime = self->now();
            // The recognizer leaves the taken words out of the new segment, so it
            // starts from nothing.
            recognizer->commitSegment();
            committedCharacterCount = 0;
        } else if (piece->isFinal) {
            lastCommitTime = self->now();
            committedCharacterCount = 0;
        }
    }
    if (self)
        self->debugLog(QStringLiteral("Transcript loop ended"));
}

void LiveRecording::startSuggestionLoop(qint64 intervalSeconds, AppSettings& settings) {
    if (m_suggestionTask)
        m_suggestionTask->cancel();
    m_suggestionTask = std::make_shared<LoopTask>();
    suggestionLoop(m_suggestionTask, intervalSeconds, QPointer<AppSettings>(&settings));
}

QCoro::Task<> LiveRecording::suggestionLoop(std::shared_ptr<LoopTask> task, qint64 intervalSeconds,
                                            QPointer<AppSettings> settings) {
    QPointer self(this);
    QPointer<SessionManager> manager(&m_manager);
    using Phase = SessionManager::Phase;
    const auto finished = qScopeGuard([task] { task->markFinished(); });
    const std::chrono::milliseconds interval = std::chrono::seconds(std::max<qint64>(intervalSeconds, 1));
    while (!task->isCancelled()) {
        auto sleeping = task->sleep(interval);
        const bool slept = co_await sleeping;
        if (!slept || !self || task->isCancelled() || !settings)
            co_return;
        const MeetingSession& session = manager->m_session;
        if (manager->m_isCopilotPaused || session.utterances.isEmpty() || !m_suggestionEngine)
            continue;

        manager->setIsGeneratingSuggestions(true);
        const auto engine = m_suggestionEngine;
        const QUuid sessionID = session.id;
        QString transcript = session.transcriptText();
        QList<Suggestion> existing = session.suggestions;
        QString verbosity = SuggestionEngine::verbosityLine(settings->suggestionVerbosity());
        QString userContext = settings->personaContext();
        auto request = engine->generateSuggestions(std::move(transcript), std::move(existing),
                                                   manager->m_calendarContext, std::move(verbosity),
                                                   settings->meetingTemplate(), std::move(userContext));
        const auto result = co_await request;
        if (!manager)
            co_return;
        if (!result) {
            manager->debugLog(QStringLiteral("Suggestion generation failed: ") +
                              DebugLog::errorText(result.error()));
            if (manager->m_session.id == sessionID)
                manager->setSuggestionError(result.error().description());
            manager->setIsGeneratingSuggestions(false);
            continue;
        }
        // A request under way at the stop is still the meeting's: the stop waits for it before it
        // writes the meeting. A reply that outlived that belongs to no meeting on screen any more.
        const bool meetingGoesOn =
            manager->m_phase == Phase::recording || manager->m_phase == Phase::processing;
        if (!self || !meetingGoesOn || manager->m_session.id != sessionID || !settings) {
            console.info() << "suggestions arrived after their recording ended; dropped";
            manager->setIsGeneratingSuggestions(false);
            co_return;
        }
        const QList<Suggestion>& suggestions = *result;
        manager->setSuggestionError(QString());
        manager->appendSuggestions(suggestions);
        if (!suggestions.isEmpty() && settings->suggestionSoundEnabled())
            m_environment.soundPlayer->beep();
        if (const qint64 minutes = settings->autoArchiveMinutes(); minutes >= 1) {
            const Date cutoff = manager->now().addingSeconds(-double(minutes) * 60);
            QList<QUuid> old;
            for (const auto& suggestion : manager->m_session.suggestions)
                if (!suggestion.isArchived && suggestion.createdAt < cutoff)
                    old.append(suggestion.id);
            for (const auto& id : old)
                manager->setSuggestionArchived(id, true);
        }
        // Only now is the cycle's outcome in the session: a panel that stops its
        // spinner here finds the new suggestions already there.
        manager->setIsGeneratingSuggestions(false);
    }
}

} // namespace nuvra
