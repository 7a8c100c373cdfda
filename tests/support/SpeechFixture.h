#pragma once

#include <QProcess>
#include <QString>

#include <memory>

// Test speech made at test time, and the test session's microphone to play it into.
//
// make() speaks a text with espeak-ng into a WAV file (16-bit mono at espeak's own 22050 Hz);
// convert() reshapes a file with sox; silence() writes a silent WAV. play() feeds a file into the
// test microphone: the session's PulseAudio (tests/session/services.d/20-pulseaudio.sh) plays it into
// a null sink whose monitor is remapped as the microphone, in real time. Tests that play into the
// microphone must hold the CTest resource lock "audio" (see tests/CMakeLists.txt).
//
// Every function returns an empty path (or a null process) on failure after printing why, so a test
// can QVERIFY the result and fail loudly when a tool is missing.
namespace nuvra::test {

class SpeechFixture {
public:
    // A new WAV file in `folder` with `text` spoken.
    static QString make(const QString& text, const QString& folder);
    // A copy of `file` at that rate and channel count, as a WAV file beside it.
    static QString convert(const QString& file, int sampleRate, int channelCount);
    // A new WAV file in `folder` holding that much silence.
    static QString silence(double seconds, const QString& folder, int sampleRate = 48000);

    // The PulseAudio names of the test session's speaker and microphone; empty outside the session.
    static QString testSpeaker();
    static QString testMicrophone();

    // Starts playing `file` into the test microphone and returns the running paplay; null when it
    // could not start. Wait for it with waitForFinished() or let it go out of scope to stop it.
    static std::unique_ptr<QProcess> play(const QString& file);
    // Plays `file` to its end; false when playing failed.
    static bool playAndWait(const QString& file, int timeoutMs = 30000);
};

} // namespace nuvra::test
