// Word error rate and real-time factor of live recognition and of file transcription, on spoken
// recordings with a known text: by default the LibriVox recordings of Debian's
// pocketsphinx-testdata package (read speech, 16 kHz mono, with their transcription).
//
//   speech_bench [-v] [folder with *.wav and a "transcription" file]
//
// Live recognition is fed each recording as a 48 kHz stereo microphone would deliver it, in blocks
// of 1024 frames, as fast as it takes them; the time runs from the first block until the last
// result is in. The real-time factor is that time over the length of the audio: below 1 means
// ahead of real time. Decoding runs on one worker thread, so it also tells whether one core keeps up.
//
// The latency of live words is the time from the end of a sentence's speech (the end of its last
// word, as the decoder aligned it) to its final words: the audio the decoder listens to after the
// speech before it calls the sentence finished, plus the time it takes to decode the block in which
// it does, second pass included. Live audio arrives no faster than it is spoken, so the block that
// ends a sentence is decoded as soon as the microphone delivers it. Each recording is followed by two
// seconds of a quiet room's noise, as a speaker's pause would be; finals made by the end of the
// stream rather than by a pause are not counted. The two parts are printed apart too, and the
// latency once more with the decoding's processor time in place of its wall-clock time, which tells
// a slow decoder from a busy machine.

#include "AudioFileReading.h"

#include "engine/AudioFileTranscriber.h"
#include "engine/PocketSphinxDecoder.h"
#include "engine/SampleConverter.h"
#include "engine/SpeechRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace nuvra;

namespace {

struct Recording {
    QString path;
    QStringList reference;
};

QStringList wordsOf(const QString& text) {
    static const QRegularExpression notWord(QStringLiteral("[^a-z']+"));
    return text.toLower().split(notWord, Qt::SkipEmptyParts);
}

// Word-level edit distance: substitutions, insertions and deletions.
int editDistance(const QStringList& reference, const QStringList& hypothesis) {
    QList<int> previous(hypothesis.size() + 1);
    for (qsizetype j = 0; j <= hypothesis.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        QList<int> current(hypothesis.size() + 1);
        current[0] = int(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const int substitution = previous[j - 1] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
        }
        previous = current;
    }
    return previous[hypothesis.size()];
}

// "<s> words </s> (file-id)" lines, as the SphinxTrain tools write them.
QList<Recording> readRecordings(const QString& folder) {
    QList<Recording> recordings;
    QFile file(QDir(folder).filePath(QStringLiteral("transcription")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return recordings;
    static const QRegularExpression line(QStringLiteral("^(.*)\\(([^)]+)\\)\\s*$"));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const auto match = line.match(in.readLine());
        if (!match.hasMatch())
            continue;
        QString text = match.captured(1);
        text.remove(QStringLiteral("<s>")).remove(QStringLiteral("</s>"));
        const QString path = QDir(folder).filePath(match.captured(2) + QStringLiteral(".wav"));
        if (QFile::exists(path))
            recordings.append({path, wordsOf(text)});
    }
    return recordings;
}

double processSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Processor time of the calling thread.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Tally {
    int errors = 0;
    qsizetype words = 0;
    double audioSeconds = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;

    void print(const char* name) const {
        std::printf("%-32s WER %5.1f%%  real-time factor %.3f (wall) %.3f (CPU), %.1f s of audio\n", name,
                    words ? 100.0 * errors / double(words) : 0.0,
                    audioSeconds > 0 ? wallSeconds / audioSeconds : 0.0,
                    audioSeconds > 0 ? cpuSeconds / audioSeconds : 0.0, audioSeconds);
    }
};

QStringList recogniseLive(SpeechRecognizer& recognizer, const AudioBuffer& microphone, Tally& tally) {
    QStringList heard;
    auto connection = QObject::connect(&recognizer, &SpeechRecognizer::utteranceRecognized,
                                       [&](const Utterance& utterance, bool isFinal) {
                                           if (isFinal)
                                               heard += wordsOf(utterance.text);
                                       });
    const auto started = QCoro::waitFor(recognizer.start());
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(Error(started.error()).description()));
        return {};
    }
    const qsizetype step = 1024 * microphone.channelCount;
    QElapsedTimer wall;
    wall.start();
    const double cpu = processSeconds();
    for (qsizetype offset = 0; offset < microphone.samples.size(); offset += step)
        recognizer.appendAudio(AudioBuffer{microphone.sampleRate, microphone.channelCount,
                                           microphone.samples.mid(offset, step)});
    QCoro::waitFor(recognizer.stop());
    tally.wallSeconds += wall.nsecsElapsed() / 1e9;
    tally.cpuSeconds += processSeconds() - cpu;
    tally.audioSeconds += microphone.durationSeconds();
    QObject::disconnect(connection);
    return heard;
}

void printSpread(const char* name, const QList<double>& seconds) {
    if (seconds.isEmpty()) {
        std::printf("%-32s no sentence ended in a pause\n", name);
        return;
    }
    QList<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double value : sorted)
        sum += value;
    std::printf("%-32s mean %.2f s, median %.2f s, %.2f-%.2f s over %lld sentences\n", name,
                sum / double(sorted.size()), sorted.at(sorted.size() / 2), sorted.first(), sorted.last(),
                qlonglong(sorted.size()));
}

struct Latency {
    QList<double> seconds;
    // The two parts of it: the audio heard after the speech, and the decoding of the block that
    // ended the sentence (wall-clock time, so a loaded machine shows in it).
    QList<double> listening;
    QList<double> decoding;
    // The latency again with the decoding's processor time in place of its wall-clock time: what a
    // core of its own would give, whatever else the machine was doing.
    QList<double> onAnIdleCore;

    void print(const char* name) const {
        printSpread(name, seconds);
        if (seconds.isEmpty())
            return;
        printSpread("  of which the pause listened to", listening);
        printSpread("  and the final decoding", decoding);
        printSpread("  on a core of its own", onAnIdleCore);
    }
};

// Feeds a recording to a decoder in the blocks a 1024-frame, 48 kHz microphone gives at 16 kHz.
void measureLatency(PocketSphinxDecoder& decoder, const AudioBuffer& audio, Latency& latency) {
    SampleConverter to16k(PocketSphinxDecoder::sampleRate, 1);
    AudioBuffer converted = to16k.convert(audio);
    converted.samples += to16k.flush().samples;
    QList<qint16> samples = SampleConverter::toInt16(converted);
    // A quiet room rather than digital silence, the same on every run.
    quint32 noise = 12345;
    for (int i = 0; i < 2 * PocketSphinxDecoder::sampleRate; ++i) {
        noise = noise * 1664525u + 1013904223u;
        samples.append(qint16(int(noise >> 29) - 4));
    }
    constexpr qsizetype block = 1024 * PocketSphinxDecoder::sampleRate / 48000;
    if (!decoder.beginStream())
        return;
    QList<PocketSphinxDecoder::Hypothesis> hypotheses;
    for (qsizetype offset = 0; offset < samples.size(); offset += block) {
        hypotheses.clear();
        QElapsedTimer decoding;
        decoding.start();
        const double threadBefore = threadSeconds();
        if (!decoder.process(samples.constData() + offset, std::min(block, samples.size() - offset),
                             hypotheses))
            return;
        const double decodingSeconds = decoding.nsecsElapsed() / 1e9;
        const double decodingWork = threadSeconds() - threadBefore;
        for (const auto& hypothesis : std::as_const(hypotheses))
            if (hypothesis.isFinal && !hypothesis.words.isEmpty()) {
                const double listened = decoder.position() - hypothesis.words.last().end;
                latency.seconds.append(listened + decodingSeconds);
                latency.listening.append(listened);
                latency.decoding.append(decodingSeconds);
                latency.onAnIdleCore.append(listened + decodingWork);
            }
    }
    hypotheses.clear();
    (void)decoder.endStream(hypotheses);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // -v prints what was recognised of each recording.
    const bool verbose = arguments.removeAll(QStringLiteral("-v")) > 0;
    const QString folder = arguments.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/test/data/librivox")
                                               : arguments.first();
    const auto recordings = readRecordings(folder);
    if (recordings.isEmpty()) {
        std::fprintf(stderr, "No recordings with a transcription in %s (install pocketsphinx-testdata).\n",
                     qPrintable(folder));
        return 1;
    }
    std::printf("%lld recordings from %s, %d cores\n", qlonglong(recordings.size()), qPrintable(folder),
                QThread::idealThreadCount());

    const auto model = SpeechModel::find(QStringLiteral("en-US"));
    if (!model) {
        std::fprintf(stderr, "%s\n", qPrintable(Error(model.error()).description()));
        return 1;
    }
    QElapsedTimer loading;
    loading.start();
    if (!PocketSphinxDecoder::load(*model)) {
        std::fprintf(stderr, "The model does not load.\n");
        return 1;
    }
    std::printf("%-32s %.2f s\n", "model load", loading.nsecsElapsed() / 1e9);

    Tally file;
    for (const auto& recording : recordings) {
        const double seconds = bench::readWholeFile(recording.path).durationSeconds();
        QElapsedTimer wall;
        wall.start();
        const double cpu = processSeconds();
        const auto result = AudioFileTranscriber::transcribeNow(recording.path, QStringLiteral("en-US"),
                                                                SpeechModel::standardSearchFolders());
        file.wallSeconds += wall.nsecsElapsed() / 1e9;
        file.cpuSeconds += processSeconds() - cpu;
        file.audioSeconds += seconds;
        if (!result) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error().description()));
            return 1;
        }
        QStringList heard;
        for (const auto& segment : result.value())
            heard += wordsOf(segment.text);
        if (verbose)
            std::printf("  file: %s\n", qPrintable(heard.join(QLatin1Char(' '))));
        file.errors += editDistance(recording.reference, heard);
        file.words += recording.reference.size();
    }
    file.print("file transcription (with load)");

    Tally live;
    SpeechRecognizer recognizer(QStringLiteral("en-US"), 2.0);
    for (const auto& recording : recordings) {
        // As a 48 kHz stereo headset would deliver it.
        SampleConverter toMicrophone(48000, 2);
        AudioBuffer microphone = toMicrophone.convert(bench::readWholeFile(recording.path));
        microphone.samples += toMicrophone.flush().samples;
        const auto heard = recogniseLive(recognizer, microphone, live);
        if (verbose)
            std::printf("  live: %s\n", qPrintable(heard.join(QLatin1Char(' '))));
        live.errors += editDistance(recording.reference, heard);
        live.words += recording.reference.size();
    }
    live.print("live recognition (48 kHz stereo)");

    auto decoder = PocketSphinxDecoder::load(*model);
    if (!decoder) {
        std::fprintf(stderr, "The model does not load.\n");
        return 1;
    }
    Latency latency;
    for (const auto& recording : recordings)
        measureLatency(**decoder, bench::readWholeFile(recording.path), latency);
    latency.print("end of speech to final words");
    return 0;
}
