/*
 * Produces the audio the engine tests listen to, and helpers for comparing what was recognised.
 * makeSpeechWav() and convertWithFfmpeg() start their external tools through runTool(), which
 * records the test failure before it returns false, so a caller just passes the failure on. The
 * resulting file can be read back whole by readAudioFile() and cut into microphone-sized pieces by
 * splitIntoBlocks(), while wordsOf() brings text into the form of reliableWords().
 */
#include "SpeechFixtures.h"

#include "engine/AudioFileDecoder.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace nuvra::test {

QStringList clearSentences() {
    return {QStringLiteral("The project is on schedule and the budget is approved."),
            QStringLiteral("We need to finish the report by Friday."),
            QStringLiteral("This is a test of speech recognition.")};
}

QStringList reliableWords() {
    return {QStringLiteral("project"), QStringLiteral("schedule"),    QStringLiteral("finish"),
            QStringLiteral("speech"),  QStringLiteral("recognition"), QStringLiteral("need")};
}

// QTest::qFail() records a failure but does not by itself leave the test function, so a test still
// has to check the result and return.
bool runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    // With stderr merged into stdout, the readAll() below picks up the tool's error text whichever
    // of the two it went to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        QTest::qFail(
            qPrintable(QStringLiteral("%1 could not be started: %2").arg(program, process.errorString())),
            __FILE__, __LINE__);
        return false;
    }
    // A tool still running after 120 seconds counts as failed. The exit status is checked before
    // the exit code because the code means nothing after a crash.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(process.readAll());
        QTest::qFail(
            qPrintable(
                QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(QLatin1Char(' ')), output)),
            __FILE__, __LINE__);
        return false;
    }
    return true;
}

QString makeSpeechWav(const QDir& folder, const QString& name, const SpokenText& speech) {
    QStringList parts;
    for (qsizetype i = 0; i < speech.sentences.size(); ++i) {
        const QString spoken = folder.filePath(QStringLiteral("%1-spoken-%2.wav").arg(name).arg(i));
        const QString shaped = folder.filePath(QStringLiteral("%1-shaped-%2.wav").arg(name).arg(i));
        if (!runTool(QStringLiteral("espeak-ng"),
                     {QStringLiteral("-v"), QStringLiteral("en-us+f3"), QStringLiteral("-s"),
                      QStringLiteral("130"), QStringLiteral("-w"), spoken, speech.sentences.at(i)}))
            return {};
        // Each part is padded by itself: with a lead of 0.3 and a gap of 1.0 the first sentence
        // gets 0.3 s before it and 1.0 s after, the later ones 0 s and 1.0 s, so the joined file
        // also ends in a gap.
        const double lead = i == 0 ? speech.leadSeconds : 0.0;
        // -D: no dither, so the same sentences make the same samples on every run.
        if (!runTool(QStringLiteral("sox"),
                     {QStringLiteral("-D"), spoken, QStringLiteral("-r"), QString::number(speech.sampleRate),
                      QStringLiteral("-c"), QString::number(speech.channelCount), shaped,
                      QStringLiteral("pad"), QString::number(lead), QString::number(speech.gapSeconds)}))
            return {};
        parts << shaped;
    }
    const QString output = folder.filePath(name + QStringLiteral(".wav"));
    // One part needs no joining. QFile::copy() does not overwrite, so the name must still be free
    // in the folder.
    if (parts.size() == 1)
        return QFile::copy(parts.first(), output) ? output : QString();
    if (!runTool(QStringLiteral("sox"), QStringList{QStringLiteral("-D")} + parts + QStringList{output}))
        return {};
    return output;
}

// The extra arguments stand after the input, so ffmpeg applies them to the target; -y lets it
// replace an existing target without asking.
bool convertWithFfmpeg(const QString& source, const QString& target, const QStringList& arguments) {
    return runTool(QStringLiteral("ffmpeg"),
                   QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                               QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), source} +
                       arguments + QStringList{target});
}

AudioBuffer readAudioFile(const QString& path) {
    auto decoder = AudioFileDecoder::open(path);
    if (!decoder) {
        QTest::qFail(qPrintable(decoder.error().description()), __FILE__, __LINE__);
        return {};
    }
    AudioBuffer all{(*decoder)->sampleRate(), (*decoder)->channelCount(), {}};
    for (;;) {
        auto block = (*decoder)->read();
        if (!block) {
            QTest::qFail(qPrintable(block.error().description()), __FILE__, __LINE__);
            return {};
        }
        // A read without an error but also without a block is the end of the file.
        if (!*block)
            break;
        all.samples += (*block)->samples;
    }
    return all;
}

// A step covers whole frames, so the channels of a frame stay together: 1024 stereo frames are
// 2048 samples. The last block takes what is left, so 2500 mono samples give 1024, 1024 and 452.
// `frames` must be above zero, or the offset would not advance.
QList<AudioBuffer> splitIntoBlocks(const AudioBuffer& audio, qsizetype frames) {
    QList<AudioBuffer> blocks;
    const qsizetype step = frames * audio.channelCount;
    for (qsizetype offset = 0; offset < audio.samples.size(); offset += step)
        blocks.append(AudioBuffer{audio.sampleRate, audio.channelCount, audio.samples.mid(offset, step)});
    return blocks;
}

QStringList wordsOf(const QString& text) {
    // Digits separate words just as punctuation does, while the apostrophe stays: "We're on time,
    // 5pm" gives we're, on, time and pm.
    static const QRegularExpression notWord(QStringLiteral("[^a-z']+"));
    return text.toLower().split(notWord, Qt::SkipEmptyParts);
}

} // namespace nuvra::test
