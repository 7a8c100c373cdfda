#pragma once

#include "core/Utterance.h"
#include "engine/AudioBuffer.h"

#include <QList>
#include <QStringList>

// What the recognizer tests share besides the speech itself (tests/support/SpeechFixture.h): what a
// recognizer hands out, text PocketSphinx hears well in espeak-ng's voice, and audio files handed to
// the engine as the microphone would. Decoding failures fail the running test with the decoder's
// own message.
namespace nuvra::test {

// One utterance as a recognizer handed it out, partial or final.
struct RecognizedPiece {
    Utterance utterance;
    bool isFinal;
};

// Sentences PocketSphinx recognises reasonably well in espeak-ng's voice, and the words of them it
// reliably gets right.
QStringList clearSentences();
QStringList reliableWords();

// The whole file as one buffer, decoded by the engine's own file decoder.
AudioBuffer readAudioFile(const QString& path);
// `audio` in blocks of `frames` frames, as the microphone delivers it.
QList<AudioBuffer> splitIntoBlocks(const AudioBuffer& audio, qsizetype frames = 1024);

// Lower-case words without punctuation.
QStringList wordsOf(const QString& text);

} // namespace nuvra::test
