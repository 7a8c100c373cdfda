#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;
class QToolButton;

namespace nuvra {

class AudioPlayerState;

// The review's transport bar over a shared playback model: a position slider, and under it the
// position, rewind 15, play/pause, forward 15, stop and the duration. Without a model, or with one
// whose file did not load, it says "Unable to load audio" and its controls are disabled.
//
// Dragging the slider pauses the playback; its release seeks and tells `onSeek`. The bar never owns
// the model: the review does, so that the transcript's times and the bar drive the same playback.
class AudioPlayerView : public QWidget {
    Q_OBJECT

public:
    using OnSeek = std::function<void(double seconds)>;

    explicit AudioPlayerView(AudioPlayerState* state, OnSeek onSeek = {}, QWidget* parent = nullptr);

    AudioPlayerState* state() const { return m_state; }

    static constexpr double skipSeconds = 15;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyColors();
    void refreshPosition();
    QToolButton* makeButton(const QString& symbol, const QString& tooltip, const char* name);

    QPointer<AudioPlayerState> m_state;
    OnSeek m_onSeek;
    QSlider* m_slider = nullptr;
    QLabel* m_positionLabel = nullptr;
    QLabel* m_durationLabel = nullptr;
    QLabel* m_unavailableLabel = nullptr;
    QToolButton* m_rewindButton = nullptr;
    QToolButton* m_playPauseButton = nullptr;
    QToolButton* m_forwardButton = nullptr;
    QToolButton* m_stopButton = nullptr;
};

} // namespace nuvra
