#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace nuvra {

class AudioFilePlayer;

// The playback model of one audio file, shared by the review's transport bar and its transcript
// times: whether it plays, where it stands and how long the file is. Behind it, the file's decoder
// and the audio output (AudioFilePlayer), opened when the model is made; `hasPlayer` turns true once
// the file has loaded. A model whose file did not load keeps no player and never plays.
//
// While playing, a 0.1 s tick copies the player's position; the tick stops with the playback.
// Main thread.
class AudioPlayerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY loadStateChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadStateChanged)

public:
    static constexpr int tickMs = 100;

    explicit AudioPlayerState(const QUrl& url, QObject* parent = nullptr);
    ~AudioPlayerState() override;

    QUrl url() const { return m_url; }
    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    bool hasPlayer() const { return m_player && m_loaded; }
    bool loadFailed() const { return m_loadFailed; }
    bool isTicking() const { return m_timer.isActive(); }

    // From the current position; from the start once the file has played to its end (a seek to the
    // end is not that: it stops there).
    void play();
    void pause();
    // Back to the start, paused.
    void stop();
    // Clamped to 0 and the duration (not-a-number gives 0); neither starts nor stops playback.
    void seek(double seconds);

Q_SIGNALS:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void loadStateChanged();

private:
    void tick();
    void setIsPlaying(bool playing);
    void setCurrentTime(double seconds);

    QUrl m_url;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_loaded = false;
    bool m_loadFailed = false;
    QTimer m_timer;
    std::unique_ptr<AudioFilePlayer> m_player;
};

} // namespace nuvra
