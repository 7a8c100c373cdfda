/*
 * Turns an audio file into timed words, and groups such words into utterances. transcribeNow does
 * the work on the calling thread: the decoder hands out blocks, the converter brings them to the
 * recognizer's rate in mono, and finished sentences become segments. transcribe runs that same
 * function as a background job and passes its progress on as a signal. At the end of the file the
 * converter is emptied before the recognizer's stream is ended, so the last samples still count.
 */
#include "engine/AudioFileTranscriber.h"

#include "core/BackgroundJob.h"
#include "engine/AudioFileDecoder.h"
#include "engine/EngineLog.h"
#include "engine/PocketSphinxDecoder.h"
#include "engine/SampleConverter.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPromise>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("AudioFileTranscriber");

constexpr int progressSteps = 1000;

void appendSentence(const PocketSphinxDecoder::Hypothesis& final, QList<TranscribedSegment>& segments) {
    const auto count = final.words.size();
    for (qsizetype i = 0; i < count; ++i) {
        QString word = final.words.at(i).text;
        if (word == QLatin1String("i") || word.startsWith(QLatin1String("i'")))
            word[0] = QLatin1Char('I');
        // A sentence of one word is both first and last, so "yes" comes out as "Yes.".
        if (i == 0)
            word[0] = word[0].toUpper();
        if (i == count - 1)
            word += QLatin1Char('.');
        segments.append(TranscribedSegment{word, final.words.at(i).start});
    }
}

} // namespace

AudioFileTranscriber::AudioFileTranscriber(QStringList modelSearchFolders, QObject* parent)
    : QObject(parent)
    , m_modelSearchFolders(std::move(modelSearchFolders)) {}

QStringList AudioFileTranscriber::supportedExtensions() {
    return {QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("caf")};
}

Result<QList<TranscribedSegment>>
AudioFileTranscriber::transcribeNow(const QString& filePath, const QString& locale,
                                    const QStringList& modelSearchFolders,
                                    const std::function<void(double)>& progress) {
    const QFileInfo info(filePath);
    // The check by name comes first because it costs nothing; with no model and a damaged file,
    // the model's error is the one returned.
    if (!supportedExtensions().contains(info.suffix().toLower()))
        return AudioFileError(AudioFileError::Kind::unsupportedFormat, info.fileName());
    const auto model = SpeechModel::find(locale, modelSearchFolders);
    if (!model)
        return model.error();
    auto file = AudioFileDecoder::open(filePath);
    if (!file)
        return file.error();
    // Loaded only once the file is open, so an unreadable file fails without the wait for a model.
    auto loaded = PocketSphinxDecoder::load(*model);
    if (!loaded)
        return loaded.error();
    auto& recognizer = *loaded.value();
    // A file needs only the finished sentences.
    recognizer.setPartialInterval(0);
    if (auto begun = recognizer.beginStream(); !begun)
        return begun.error();

    auto& decoder = *file.value();
    SampleConverter converter(PocketSphinxDecoder::sampleRate, 1);
    QList<TranscribedSegment> segments;
    QList<PocketSphinxDecoder::Hypothesis> hypotheses;
    const auto recognize = [&](const AudioBuffer& block) -> Result<void, SpeechRecognizerError> {
        const auto samples = SampleConverter::toInt16(converter.convert(block));
        return recognizer.process(samples.constData(), samples.size(), hypotheses);
    };
    for (;;) {
        auto block = decoder.read();
        if (!block)
            return block.error();
        // A result that holds no block is the end of the file, not an error.
        if (!block.value())
            break;
        if (auto done = recognize(**block); !done)
            return done.error();
        for (const auto& hypothesis : std::as_const(hypotheses)) {
            if (hypothesis.isFinal)
                appendSentence(hypothesis, segments);
        }
        // Emptied each round, so a sentence already turned into segments is not added again with
        // the next block.
        hypotheses.clear();
        // Without a known duration there is nothing to divide by, and the caller hears only the
        // final 1.0. The cap keeps the fraction in range when the position runs past the stated
        // duration.
        if (progress && decoder.durationSeconds() > 0)
            progress(std::min(decoder.position() / decoder.durationSeconds(), 1.0));
    }
    const auto rest = SampleConverter::toInt16(converter.flush());
    if (auto done = recognizer.process(rest.constData(), rest.size(), hypotheses); !done)
        return done.error();
    if (auto ended = recognizer.endStream(hypotheses); !ended)
        return ended.error();
    // One pass serves both the flushed samples and the end of the stream, since the list was not
    // cleared between them.
    for (const auto& hypothesis : std::as_const(hypotheses)) {
        if (hypothesis.isFinal)
            appendSentence(hypothesis, segments);
    }
    if (progress)
        progress(1.0);
    return segments;
}

QCoro::Task<Result<QList<TranscribedSegment>>> AudioFileTranscriber::transcribe(const QString& filePath,
                                                                                const QString& locale) {
    using Segments = Result<QList<TranscribedSegment>>;
    // The job gets its own copies and never touches this object, which may be gone before the work
    // ends.
    const QStringList folders = m_modelSearchFolders;
    // Progress is ours to report, so it stops arriving when we are gone; the work itself runs on.
    QFuture<Segments> future = BackgroundJob::runWithProgress<Segments>(
        [filePath, locale, folders](QPromise<Segments>& promise) {
            promise.setProgressRange(0, progressSteps);
            promise.addResult(transcribeNow(filePath, locale, folders, [&promise](double fraction) {
                // Whole steps only: a fraction of 0.4375 becomes step 437 of 1000.
                promise.setProgressValue(int(fraction * progressSteps));
            }));
        },
        this, [this](double fraction) { Q_EMIT progressChanged(fraction); });
    auto result = co_await future;
    if (!result)
        console.warning().noquote() << result.error().description();
    co_return result;
}

QList<Utterance> AudioFileTranscriber::utterancesFromSegments(const QList<TranscribedSegment>& segments) {
    QList<Utterance> utterances;
    for (const auto& segment : segments) {
        // Counts the words in the text so far, so 23 one-word segments give utterances of 10, 10
        // and 3 words.
        const bool full = !utterances.isEmpty() &&
                          utterances.last().text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() > 9;
        if (utterances.isEmpty() || full)
            utterances.append(
                Utterance{QUuid::createUuid(), QStringLiteral("You"), segment.text, segment.timestamp});
        else
            utterances.last().text += QLatin1Char(' ') + segment.text;
    }
    return utterances;
}

} // namespace nuvra
