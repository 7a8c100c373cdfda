#pragma once

#include "engine/AudioBuffer.h"

#include <QDir>
#include <QStringList>

// Speech made at test time: espeak-ng speaks, sox shapes (rate, channels, silence), ffmpeg packs
// other containers. Nothing binary lives in the repository. Each call fails the running test with
// the tool's own message when a tool is missing or refuses.
namespace nuvra::test {

struct SpokenText {
    QStringList sentences;
    // Silence after each sentence, and before the first one.
    double gapSeconds = 1.0;
    double leadSeconds = 0.3;
    int sampleRate = 16000;
    int channelCount = 1;
};

// Sentences PocketSphinx recognises reasonably well in espeak-ng's voice, and the words of them it
// reliably gets right.
QStringList clearSentences();
QStringList reliableWords();

// A WAV file of the spoken sentences; empty (and the test failed) when a tool failed.
QString makeSpeechWav(const QDir& folder, const QString& name, const SpokenText& speech);
// Runs ffmpeg to turn `source` into `target` with extra arguments (codec, container).
bool convertWithFfmpeg(const QString& source, const QString& target, const QStringList& arguments);
// Runs a program to its end; false (with the test failed) when it does not exit with 0.
bool runTool(const QString& program, const QStringList& arguments);

// The whole file as one buffer, decoded by the engine's own file decoder.
AudioBuffer readAudioFile(const QString& path);
// `audio` in blocks of `frames` frames, as the microphone delivers it.
QList<AudioBuffer> splitIntoBlocks(const AudioBuffer& audio, qsizetype frames = 1024);

// Lower-case words without punctuation.
QStringList wordsOf(const QString& text);

} // namespace nuvra::test
