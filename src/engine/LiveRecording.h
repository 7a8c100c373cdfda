#pragma once

#include "engine/RecordingSetup.h"
#include "engine/SessionManager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace nuvra {

class AppSettings;
class AudioCapture;
class AudioRecorder;
class LoopTask;
class SampleConverter;
class SessionManager;
class SpeechRecognizer;
class SuggestionEngine;
class TranscriptLogger;
struct AudioBuffer;

// The running part of its session manager's recording: it owns the capture, the
// audio file, live recognition, the suggestion engine and the meeting file's
// writer that the set-up opened, and the three loops over them (the audio feed,
// the transcript and the suggestions). Destroying it cancels the loops and ends
// the capture. The manager keeps the phase and the session; the loops change
// them only through the manager.
class LiveRecording : public QObject {
    Q_OBJECT

public:
    LiveRecording(SessionManager& manager, RecordingSetup::Parts parts);
    ~LiveRecording() override;

    const std::shared_ptr<AudioCapture>& audioCapture() const { return m_audioCapture; }
    const std::shared_ptr<SpeechRecognizer>& speechRecognizer() const { return m_speechRecognizer; }
    const std::shared_ptr<TranscriptLogger>& transcriptLogger() const { return m_transcriptLogger; }
    const std::shared_ptr<SuggestionEngine>& suggestionEngine() const { return m_suggestionEngine; }
    const std::shared_ptr<AudioRecorder>& audioRecorder() const { return m_audioRecorder; }
    const std::shared_ptr<LoopTask>& suggestionTask() const { return m_suggestionTask; }
    const std::shared_ptr<LoopTask>& audioFeedTask() const { return m_audioFeedTask; }
    const std::shared_ptr<LoopTask>& transcriptTask() const { return m_transcriptTask; }

    // Starts the audio feed and transcript loops; a pause that came first holds
    // the capture at once.
    void start();
    // The live-suggestion clock: one request every interval, each awaited before
    // the next wait. Replaces a running loop.
    void startSuggestionLoop(qint64 intervalSeconds, AppSettings& settings);
    // Stops the device and feeds the recording from a fresh capture of the chosen
    // microphone.
    void reconnect(AppSettings& settings);
    // Keeps the no-audio warning down for the rest of the current silence: the
    // user has seen it, and only a new stretch of silence after sound is news.
    void holdSilenceWarning() { m_silenceWarningHeld = true; }
    // The recording resumed: the time the microphone was held is no stretch without audio.
    void restartSilenceCount();

    // For the stop: ends the capture and waits until the feed loop has handed on every block the
    // capture had queued (a start that waited for the model leaves seconds of them).
    QCoro::Task<> drainCapture();
    // For the stop: cancels and lets go of the feed and suggestion loops, and
    // hands over the transcript loop, which runs on until the recognizer's stream
    // ends.
    std::shared_ptr<LoopTask> endLoops();
    // For the stop: closes the audio file with the last blocks still in the rate
    // converter, and lets go of it; its address, when it was written.
    std::optional<QUrl> finishAudioFile();

private:
    QCoro::Task<> startReconnectedCapture(QPointer<AppSettings> settings);
    QCoro::Task<> audioFeedLoop(std::shared_ptr<LoopTask> task, std::shared_ptr<AudioCapture> capture,
                                std::shared_ptr<SpeechRecognizer> recognizer, bool reconnected);
    void feedBuffer(const AudioBuffer& buffer, const AudioCapture& capture, SpeechRecognizer* recognizer,
                    bool reconnected);
    // Tells the user that the device's stream broke off by itself.
    void reportLostAudio(const QString& reason);
    // Counts a stretch in which no block arrives as silence: a device that stalls without a word
    // delivers nothing for the feed loop to measure.
    void checkForMissingBlocks();
    // Raises the silence warning once the quiet that began at `since` outlasts its threshold, unless
    // it shows already or the user dismissed it.
    void warnIfSilentSince(Date since, Date current);
    // Appends a block to the audio file, and tells the manager of the first one it refuses.
    void recordBlock(const AudioBuffer& block);
    QCoro::Task<> transcriptLoop(std::shared_ptr<LoopTask> task,
                                 std::shared_ptr<SpeechRecognizer> recognizer);
    QCoro::Task<> suggestionLoop(std::shared_ptr<LoopTask> task, qint64 intervalSeconds,
                                 QPointer<AppSettings> settings);

    SessionManager& m_manager;
    const SessionManager::Environment& m_environment;
    std::shared_ptr<TranscriptLogger> m_transcriptLogger;
    std::shared_ptr<SuggestionEngine> m_suggestionEngine;
    std::shared_ptr<AudioCapture> m_audioCapture;
    std::shared_ptr<AudioRecorder> m_audioRecorder;
    std::shared_ptr<SpeechRecognizer> m_speechRecognizer;
    std::shared_ptr<LoopTask> m_suggestionTask;
    std::shared_ptr<LoopTask> m_audioFeedTask;
    std::shared_ptr<LoopTask> m_transcriptTask;
    // Brings blocks of a reconnected device to the recorder's own format.
    std::unique_ptr<SampleConverter> m_recorderConverter;
    // Tells the latest reconnection from earlier ones still starting their
    // device.
    quint64 m_reconnectGeneration = 0;
    bool m_silenceWarningHeld = false;
    QTimer m_blockWatch;
    // When the last block arrived, or since when one is due (the start, a resume, a reconnection).
    Date m_lastBlockTime;
};

} // namespace nuvra
