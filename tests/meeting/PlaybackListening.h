#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <memory>

class QAudioSource;
class QIODevice;
class QWidget;

namespace nuvra {
class AudioPlayerView;
}

// Hearing what the review's player sends to the test session's sound server: the speaker there is a
// null sink whose monitor is the test microphone (tests/support/SpeechFixture.h), so what plays comes
// back in. Tests that listen take the CTest resource lock "audio".
namespace nuvra::test {

// The test microphone (the default input), listening from its making. The sound server hands it
// nothing at all while the speaker has nothing to play, which counts as silence.
class Microphone {
public:
    Microphone();
    ~Microphone();
    Microphone(const Microphone&) = delete;
    Microphone& operator=(const Microphone&) = delete;

    // The RMS (0 to 1) of what it hears over the next `ms`.
    double level(int ms);
    // Waits up to `timeoutMs` for a stretch of `windowMs` louder than `threshold`.
    bool hearsAbove(double threshold, int timeoutMs = 5000, int windowMs = 300);

private:
    double rms() const;

    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_input = nullptr;
    QByteArray m_bytes;
};

constexpr double silenceLevel = 0.001;
constexpr double speechLevel = 0.003;

// As a person does: the pointer onto the control (its centre when `point` is null), then the press.
void pointAndClick(QWidget* widget, QPoint point = {});

// Empty when the bar shows playing and, once what the output held from before has had time to play
// out, the sound is heard and the position moves on; else what went wrong.
QString soundingProblem(AudioPlayerView* bar, Microphone& mic);

} // namespace nuvra::test
