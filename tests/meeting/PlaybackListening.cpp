/*
 * Checks playback by ear: Microphone records the default audio input, and soundingProblem sets its
 * level against the player's position and button. Bytes arrive through readyRead while
 * QTest::qWait runs the event loop, so a measurement has to wait that way and not block. The
 * result is empty when the bar plays audibly, otherwise the first problem met.
 */
#include "PlaybackListening.h"

#include "meeting/AudioPlayerState.h"
#include "meeting/AudioPlayerView.h"
#include "ui/SymbolIcon.h"

#include <QAudioSource>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace nuvra::test {

Microphone::Microphone() {
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_source = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
    m_input = m_source->start();
    if (m_input)
        QObject::connect(m_input, &QIODevice::readyRead, [this] { m_bytes += m_input->readAll(); });
}

Microphone::~Microphone() {
    m_source->stop();
}

double Microphone::level(int ms) {
    // Sound gathered before this window must not count towards its level.
    m_bytes.clear();
    QTest::qWait(ms);
    return rms();
}

bool Microphone::hearsAbove(double threshold, int timeoutMs, int windowMs) {
    QElapsedTimer clock;
    clock.start();
    // The time is checked before each window, so the last one may end past the timeout.
    while (clock.elapsed() < timeoutMs)
        if (level(windowMs) > threshold)
            return true;
    return false;
}

double Microphone::rms() const {
    const auto* samples = reinterpret_cast<const qint16*>(m_bytes.constData());
    const qsizetype count = m_bytes.size() / 2;
    if (count == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    // Scaled to full range: samples steady at 16384 give 0.5.
    return std::sqrt(sum / double(count)) / 32768.0;
}

void pointAndClick(QWidget* widget, QPoint point) {
    // QPoint(0, 0) is null too, so it means the centre and not the top left corner.
    if (point.isNull())
        point = widget->rect().center();
    QTest::mouseMove(widget, point);
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
}

QString soundingProblem(AudioPlayerView* bar, Microphone& mic) {
    AudioPlayerState* state = bar->state();
    if (!state->isPlaying())
        return QStringLiteral("not playing");
    // What the output held from before plays out while the position moves its first half second.
    const double started = state->currentTime();
    if (!QTest::qWaitFor([&] { return state->currentTime() >= started + 0.5; }, 5000))
        return QStringLiteral("the position stands at %1 s").arg(state->currentTime());
    const double from = state->currentTime();
    if (!mic.hearsAbove(speechLevel, 4000))
        return QStringLiteral("silent at %1 s").arg(state->currentTime());
    // The position has to go on moving after sound was heard, so a player that stalls meanwhile is
    // still caught.
    if (!QTest::qWaitFor([&] { return state->currentTime() >= from + 0.2; }, 3000))
        return QStringLiteral("the position stands at %1 s").arg(state->currentTime());
    if (!state->isPlaying() || SymbolIcon::symbolOf(bar->findChild<QToolButton*>(
                                   QStringLiteral("playPauseButton"))) != QStringLiteral("pause.circle.fill"))
        return QStringLiteral("the bar stopped showing playing");
    return {};
}

} // namespace nuvra::test
