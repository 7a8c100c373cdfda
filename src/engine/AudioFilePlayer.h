#pragma once

#include "core/SerialWorker.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QAudioSink;

namespace nuvra {

// Plays one audio file on the default output: the file's decoder works on a serial worker and fills
// a small bounded buffer that a QAudioSink drains, converted to the sink's own format. Only the buffer
// is shared between the two sides; the decoder is touched by the worker's jobs alone.
//
// The file is opened on the worker as soon as the player is made; `loaded` or `loadFailed` tells how
// that went. The position is the last seek point plus what the sink has played since.
//
// One sink serves a playback from play to stop: a seek only moves where the decoder reads, and the
// stream hands out silence while the decoder moves, since a sink handed nothing stops asking. Stop
// and the end of the file put a fresh sink in its place, paused before it has taken anything, rather
// than leave none: a sound server whose output has no stream left falls back to waking up in long
// blocks (two seconds on PulseAudio's null sink), and a new stream is not taken from before the
// block in hand ends, so a play after a stop could stay silent for that long. A sink that takes
// nothing for a while is made anew; when that one takes nothing either, the playback ends, so the
// player never claims to play in silence.
//
// Main thread, apart from the jobs it hands to its worker.
class AudioFilePlayer : public QObject {
    Q_OBJECT

public:
    // How much decoded audio waits for the sink, at most.
    static constexpr double bufferSeconds = 0.5;

    explicit AudioFilePlayer(QString path, QObject* parent = nullptr);
    ~AudioFilePlayer() override;

    QString path() const { return m_path; }
    double duration() const { return m_duration; }

    // Starts (or resumes) playback from the current position. False when the file is not loaded or
    // the output does not start; the player then stays paused.
    bool play();
    void pause();
    // Back to the start, paused; the sink in use gives way to a fresh one that waits, paused.
    void stop();
    // Moves to `seconds`, clamped to the file; playback that runs goes on from there.
    void seek(double seconds);

    // Whether the sink is taking audio, or is about to: false once a stalled sink has been given up.
    bool isPlaying() const;
    // Whether the whole file has been played out since the last seek.
    bool isAtEnd() const;
    double currentTime() const;

Q_SIGNALS:
    void loaded(double duration);
    void loadFailed(const QString& description);
    // Played to the end of the file.
    void finished();

private:
    struct Shared;
    class Stream;

    void requestFill();
    void sinkStateChanged();
    void checkProgress();
    void finishAtEnd();
    bool startSink();
    // A started sink of its own, or none when the output refuses it.
    QAudioSink* makeSink();
    // A new sink, paused and empty, in place of the one in use.
    void standBy();
    void dropSink();
    void restartSink();
    void resetWatch();

    QString m_path;
    bool m_loaded = false;
    double m_duration = 0;
    double m_seekPoint = 0;
    // The sink's count of played time when the position was last at m_seekPoint.
    qint64 m_processedAtSeek = 0;
    bool m_playing = false;
    bool m_ended = false;
    QAudioFormat m_format;
    QTimer m_progressCheck;
    // Since when the sinks have taken nothing from the stream, and in how many checks in a row.
    QElapsedTimer m_stalledSince;
    int m_stalledChecks = 0;
    qint64 m_lastTaken = -1;
    qint64 m_takenAtStart = 0;
    // Sinks made anew in a row without one of them taking audio.
    int m_restarts = 0;
    std::shared_ptr<Shared> m_shared;
    Stream* m_stream = nullptr;
    QAudioSink* m_sink = nullptr;
    // Last member: its destructor waits for the jobs, which hold only the shared state.
    SerialWorker m_worker;
};

} // namespace nuvra
