#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace nuvra {

class AIProvider;
class AppSettings;
class AudioCapture;
class AudioRecorder;
class SessionManager;
class SpeechRecognizer;
class SuggestionEngine;
class TranscriptLogger;

// Starts its session manager's recordings: checks the consent and the permissions (asking for an
// undecided one first), makes the new session, then opens the parts of the new recording (the vault
// context, the meeting file's writer, the capture, the audio file and live recognition) without
// holding up the main thread, and hands them back to the recording they were made for. A stop that comes
// during the set-up waits for it (stopFor): the microphone is held where the stop came, the set-up goes
// on, and its parts are handed back to the stopping recording, so that what was heard before the
// recognizer was ready is still transcribed and written. Parts that outlived their recording otherwise
// are released instead. The manager owns it and keeps the phase and the session; the set-up changes
// them only through the manager.
class RecordingSetup : public QObject {
    Q_OBJECT

public:
    // What a start hands its set-up: every setting read once, at the start.
    struct Inputs {
        QUuid sessionID;
        QList<QUrl> folders;
        std::optional<QUrl> meetingsFolder;
        std::optional<QUrl> vaultFolder;
        std::shared_ptr<AIProvider> provider;
        QString modelID;
        std::optional<QString> microphoneID;
        bool audioRecordingEnabled = false;
        std::optional<QUrl> audioFolder;
        QString speechLanguage;
        double speakerChangePause = 0;
        qint64 suggestionIntervalSeconds = 0;
        QPointer<AppSettings> settings;
    };

    // What a set-up made, handed to the manager together.
    struct Parts {
        QList<QUrl> scopedURLs;
        std::shared_ptr<TranscriptLogger> transcriptLogger;
        std::shared_ptr<SuggestionEngine> suggestionEngine;
        std::shared_ptr<AudioCapture> audioCapture;
        std::shared_ptr<AudioRecorder> audioRecorder;
        // Why the audio file asked for could not be opened; the meeting goes on without it.
        QString audioFileError;
        std::shared_ptr<SpeechRecognizer> speechRecognizer;
    };

    explicit RecordingSetup(SessionManager& manager);

    // SessionManager::startRecording.
    void request(AppSettings& settings, const QString& title);
    // Reads the settings now and sets up the manager's current session, which has just entered
    // `recording`.
    void start(AppSettings& settings);
    // For the stop of the session with this id: when its set-up still runs, holds its microphone so
    // that nothing said after the stop is taken, and returns once the set-up has handed its parts
    // over (or ended without any). Returns at once when no set-up of that session runs.
    QCoro::Task<> stopFor(QUuid sessionID);

private:
    QCoro::Task<> askMicrophoneThenStart(QPointer<AppSettings> settings, QString title);
    QCoro::Task<> askSpeechThenStart(QPointer<AppSettings> settings, QString title);
    QCoro::Task<> run(Inputs inputs);
    void handBack(const Inputs& inputs, Parts parts);
    static void abandon(Parts parts);

    SessionManager& m_manager;
    // The session whose set-up runs now, its capture once made, and whether a stop waits for it.
    std::optional<QUuid> m_settingUp;
    std::shared_ptr<AudioCapture> m_capture;
    bool m_stopWaiting = false;
};

} // namespace nuvra
