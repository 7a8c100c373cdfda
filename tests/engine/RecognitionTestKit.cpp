/*
 * Supplies the fixed sentences and words the recognizer tests speak and look for, and turns audio
 * files and recognized text into forms they can compare.
 */
#include "RecognitionTestKit.h"

#include "engine/AudioFileDecoder.h"

#include <QRegularExpression>
#include <QTest>

namespace nuvra::test {

// One test speaks only the first sentence and expects "schedule" from it, so the order matters.
QStringList clearSentences() {
    return {QStringLiteral("The project is on schedule and the budget is approved."),
            QStringLiteral("We need to finish the report by Friday."),
            QStringLiteral("This is a test of speech recognition.")};
}

QStringList reliableWords() {
    // Lower case, because tests look these up in what wordsOf returns.
    return {QStringLiteral("project"), QStringLiteral("schedule"),    QStringLiteral("finish"),
            QStringLiteral("speech"),  QStringLiteral("recognition"), QStringLiteral("need")};
}

AudioBuffer readAudioFile(const QString& path) {
    auto decoder = AudioFileDecoder::open(path);
    if (!decoder) {
        QTest::qFail(qPrintable(decoder.error().description()), __FILE__, __LINE__);
        // qFail records the failure but does not end the caller, which carries on with this empty
        // buffer.
        return {};
    }
    AudioBuffer all{(*decoder)->sampleRate(), (*decoder)->channelCount(), {}};
    for (;;) {
        auto block = (*decoder)->read();
        if (!block) {
            QTest::qFail(qPrintable(block.error().description()), __FILE__, __LINE__);
            return {};
        }
        if (!*block)
            break;
        all.samples += (*block)->samples;
    }
    return all;
}

QList<AudioBuffer> splitIntoBlocks(const AudioBuffer& audio, qsizetype frames) {
    QList<AudioBuffer> blocks;
    // Samples per block: 1024 stereo frames make 2048, so 5000 samples split into 2048, 2048 and
    // 904.
    const qsizetype step = frames * audio.channelCount;
    for (qsizetype offset = 0; offset < audio.samples.size(); offset += step)
        blocks.append(AudioBuffer{audio.sampleRate, audio.channelCount, audio.samples.mid(offset, step)});
    return blocks;
}

QStringList wordsOf(const QString& text) {
    // Lower-casing must come first, as capitals would count as separators; "don't" stays one word.
    static const QRegularExpression notWord(QStringLiteral("[^a-z']+"));
    return text.toLower().split(notWord, Qt::SkipEmptyParts);
}

} // namespace nuvra::test
