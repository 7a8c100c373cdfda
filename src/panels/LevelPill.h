#pragma once

#include <QPointer>
#include <QWidget>

namespace nuvra {

class AudioWaveformView;
class SessionManager;

// The capsule that shows the live input level: the waveform meter while sound comes in, a flat
// line while the input is silent or the recording is paused (a paused capture sends no buffers, so
// its last level would keep the bars moving). The meter starts afresh from still bars each time it
// replaces the line. Main thread.
class LevelPill : public QWidget {
    Q_OBJECT

public:
    static constexpr int barCount = 12;

    // `meterSize` is the frame the meter or the line fills, `padding` the capsule around it.
    LevelPill(SessionManager& sessionManager, QSize meterSize, QSize padding, QWidget* parent = nullptr);

    // The meter while it is shown, else null.
    AudioWaveformView* meter() const;
    bool showsFlatLine() const { return !meter(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    SessionManager& m_sessionManager;
    QSize m_meterSize;
    QSize m_padding;
    QPointer<AudioWaveformView> m_meter;
};

} // namespace nuvra
