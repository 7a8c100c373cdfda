#include "meeting/AudioPlayerState.h"

#include "engine/AudioFilePlayer.h"
#include "meeting/MeetingLog.h"

#include <algorithm>
#include <cmath>

namespace nuvra {

namespace {

const ComponentLog console = meetingLog("AudioPlayerState");

} // namespace

AudioPlayerState::AudioPlayerState(const QUrl& url, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_player(std::make_unique<AudioFilePlayer>(url.toLocalFile())) {
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &AudioPlayerState::tick);
    connect(m_player.get(), &AudioFilePlayer::loaded, this, [this](double duration) {
        m_loaded = true;
        Q_EMIT loadStateChanged();
        if (m_duration != duration) {
            m_duration = duration;
            Q_EMIT durationChanged();
        }
    });
    connect(m_player.get(), &AudioFilePlayer::loadFailed, this, [this](const QString& description) {
        console.warning().noquote() << "AudioPlayerState: failed to load " + m_url.fileName() + ": " +
                                           description;
        // Later: the player is the sender of this signal.
        m_player.release()->deleteLater();
        m_loadFailed = true;
        Q_EMIT loadStateChanged();
    });
    // The end is seen at once rather than at the next tick.
    connect(m_player.get(), &AudioFilePlayer::finished, this, &AudioPlayerState::tick);
}

AudioPlayerState::~AudioPlayerState() {
    m_timer.stop();
    if (m_player)
        m_player->pause();
}

void AudioPlayerState::play() {
    if (!hasPlayer()) {
        console.info() << "play without a loaded file; staying paused";
        return;
    }
    if (m_isPlaying)
        return;
    // A file played to its end starts over, rather than giving only its last moments. A position
    // put at the end on purpose (a transcript time past the recording) stays: it plays nothing and
    // stops there, rather than jumping back to the start the user did not ask for.
    if (m_player->isAtEnd())
        setCurrentTime(0);
    if (std::abs(m_player->currentTime() - m_currentTime) > 0.001)
        m_player->seek(m_currentTime);
    if (!m_player->play()) {
        console.warning() << "the audio output did not start; staying paused";
        return;
    }
    setIsPlaying(true);
    m_timer.start();
}

void AudioPlayerState::pause() {
    if (m_player)
        m_player->pause();
    m_timer.stop();
    setIsPlaying(false);
}

void AudioPlayerState::stop() {
    if (m_player)
        m_player->stop();
    m_timer.stop();
    setCurrentTime(0);
    setIsPlaying(false);
}

void AudioPlayerState::seek(double seconds) {
    const double clamped = std::max(std::min(seconds, m_duration), 0.0);
    const double target = std::isnan(clamped) ? 0.0 : clamped;
    setCurrentTime(target);
    if (m_player)
        m_player->seek(target);
}

void AudioPlayerState::tick() {
    if (!m_player || !m_isPlaying)
        return;
    if (m_player->isPlaying()) {
        setCurrentTime(m_player->currentTime());
        return;
    }
    setCurrentTime(m_player->currentTime());
    m_timer.stop();
    setIsPlaying(false);
}

void AudioPlayerState::setIsPlaying(bool playing) {
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void AudioPlayerState::setCurrentTime(double seconds) {
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}

} // namespace nuvra
