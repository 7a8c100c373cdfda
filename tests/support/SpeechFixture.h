#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Test speech made at test time, and the test session's microphone to play it into. Nothing binary
// lives in the repository.
//
// make() speaks a text with espeak-ng into a WAV file (16-bit mono at espeak's own 22050 Hz);
// speak() joins sentences with silence between them in a steady voice; convert() reshapes a file
// with sox and encode() packs it into another container with ffmpeg; silence() writes a silent WAV.
// play() feeds a file into the test microphone: the session's PulseAudio
// (tests/session/services.d/20-pulseaudio.sh) plays it into a null sink whose monitor is remapped as
// the microphone, in real time. Tests that play into the microphone must hold the CTest resource lock
// "audio" (see tests/CMakeLists.txt).
//
// Every function returns an empty path (or false, or a null process) on failure after printing why,
// so a test can QVERIFY the result and fail loudly when a tool is missing or refuses.
namespace nuvra::test {

struct SpokenText {
    QStringList sentences;
    // Silence after each sentence, and before the first one.
    double gapSeconds = 1.0;
    double leadSeconds = 0.3;
    int sampleRate = 16000;
    int channelCount = 1;
};

class SpeechFixture {
public:
    // A new WAV file in `folder` with `text` spoken.
    static QString make(const QString& text, const QString& folder);
    // `<name>.wav` in `folder`: the sentences at that rate and channel count, the same samples on
    // every run.
    static QString speak(const SpokenText& speech, const QString& folder, const QString& name);
    // A copy of `file` at that rate and channel count, as a WAV file beside it.
    static QString convert(const QString& file, int sampleRate, int channelCount);
    // Turns `source` into `target` with ffmpeg; `arguments` choose the codec and container.
    static bool encode(const QString& source, const QString& target, const QStringList& arguments);
    // A new WAV file in `folder` holding that much silence.
    static QString silence(double seconds, const QString& folder, int sampleRate = 48000);
    // Runs a program to its end; false when it does not start or does not exit with 0.
    static bool run(const QString& program, const QStringList& arguments);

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
