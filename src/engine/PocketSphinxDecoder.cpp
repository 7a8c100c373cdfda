#include "engine/PocketSphinxDecoder.h"

#include <QFile>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace nuvra {

namespace {

// The dictionary marks alternative pronunciations as "word(2)"; fillers are "<s>", "<sil>",
// "[NOISE]" and "++garbage++".
QString spokenWord(const char* raw) {
    if (!raw || !*raw || raw[0] == '<' || raw[0] == '[' || raw[0] == '+')
        return {};
    QString word = QString::fromUtf8(raw);
    const auto variant = word.indexOf(QLatin1Char('('));
    return variant > 0 ? word.left(variant) : word;
}

SpeechRecognizerError decodingFailed() {
    return SpeechRecognizerError::recognitionFailed(
        QStringLiteral("The recognizer could not decode the audio"));
}

// A sentence's final words come once the decoder has heard enough silence after it, and then cost
// the flat-lexicon second pass over the whole sentence. On speech_bench's recordings, on a busy
// machine, the library's half second of silence gave the final words 0.83 s after the speech on
// average (0.60-1.08 s), 0.54 s of it the listening; 0.4 s gives 0.76-0.78 s (0.55-1.03 s) with the
// same word error rates (31.0 % live, 36.6 % from a file), and 0.67 s against 0.76 s on an idle
// machine. 0.3 s, faster again, split a synthetic voice's sentences into utterances heard worse.
// The second pass stays: without it the first words of a meeting came out garbled. Skipping the
// third (best-path) pass would save under 10 ms for a worse live word error rate (33.8 %), and
// narrower second-pass beams lost words (42.3 % live).
cmd_ln_t* makeConfig(const QByteArray& hmm, const QByteArray& lm, const QByteArray& dict) {
    return cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                       dict.constData(), "-vad_postspeech", "40", nullptr);
}

// PocketSphinx writes pages of progress to stderr. Its log is one stream for the whole process, so
// it is switched off once, here, rather than by each decoder's "-logfn", which would close the
// stream another decoder is writing to.
void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

// Models load one at a time: loading touches the library's process-wide state.
std::mutex& loadMutex() {
    static std::mutex mutex;
    return mutex;
}

// Leaves the probing child at the first fatal message, before the library's own exit() would run
// the exit handlers it shares with us.
void leaveOnFatalError(void*, err_lvl_t level, const char*, ...) {
    if (level == ERR_FATAL)
        _exit(1);
}

// The processor time a process has used so far, in clock ticks; -1 when it cannot be read.
long long cpuTicks(pid_t process) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may itself hold spaces and parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

enum class TrialLoad { loaded, failed, stuck };

// Loads the model in a forked child. The child of a process with other threads can find a lock that
// one of them held at the fork taken for ever (the sanitizers' allocator has been seen to), and then
// it uses no processor time at all: such a child is ended and the trial counted as stuck. A lock that
// spins instead uses processor time all the same, so a trial is also ended after far longer than a
// load takes.
TrialLoad loadInChild(const QByteArray& hmm, const QByteArray& lm, const QByteArray& dict) {
    // Output waiting in our buffers must not be written twice, by the child as well.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return TrialLoad::stuck;
    if (child == 0) {
        // The child shares every descriptor of the application, its X connection among them, whose
        // passive grab is the global hot key: a stuck child that outlived the application would keep
        // the hot key taken from every later run ("Another program holds the hot key"). It ends with
        // the application instead.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(1);
        err_set_callback(leaveOnFatalError, nullptr);
        cmd_ln_t* config = makeConfig(hmm, lm, dict);
        _exit(config && ps_init(config) ? 0 : 1);
    }
    constexpr auto pollInterval = std::chrono::milliseconds(50);
    constexpr auto stillFor = std::chrono::seconds(5);
    constexpr auto longest = std::chrono::seconds(20);
    const auto deadline = std::chrono::steady_clock::now() + longest;
    long long lastTicks = -1;
    auto still = std::chrono::milliseconds(0);
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TrialLoad::loaded : TrialLoad::failed;
        if (ended < 0 && errno != EINTR)
            return TrialLoad::failed;
        std::this_thread::sleep_for(pollInterval);
        const long long ticks = cpuTicks(child);
        still = ticks == lastTicks ? still + pollInterval : std::chrono::milliseconds(0);
        lastTicks = ticks;
        if (still >= stillFor || std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return TrialLoad::stuck;
        }
    }
}

// PocketSphinx ends the whole process (it calls exit()) when a model file is damaged, so a model is
// first loaded in a short-lived child process. A model that loaded once is trusted from then on.
bool loadsWithoutEndingTheProcess(const QByteArray& hmm, const QByteArray& lm, const QByteArray& dict) {
    static std::mutex mutex;
    static std::set<std::string> trusted;
    const std::string key = (hmm + '\n' + lm + '\n' + dict).toStdString();
    std::lock_guard lock(mutex);
    if (trusted.count(key))
        return true;
    constexpr int trials = 3;
    for (int trial = 0; trial < trials; ++trial) {
        switch (loadInChild(hmm, lm, dict)) {
        case TrialLoad::loaded:
            trusted.insert(key);
            return true;
        case TrialLoad::failed:
            return false;
        case TrialLoad::stuck:
            break;
        }
    }
    // No way to try it apart: take the risk rather than refuse recognition.
    return true;
}

} // namespace

QString PocketSphinxDecoder::sentence(const QString& words, bool complete) {
    QStringList list = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (list.isEmpty())
        return {};
    for (auto& word : list) {
        if (word == QLatin1String("i") || word.startsWith(QLatin1String("i'")))
            word[0] = QLatin1Char('I');
    }
    list.first()[0] = list.first()[0].toUpper();
    QString text = list.join(QLatin1Char(' '));
    if (complete)
        text += QLatin1Char('.');
    return text;
}

Result<std::unique_ptr<PocketSphinxDecoder>, SpeechRecognizerError>
PocketSphinxDecoder::load(const SpeechModel& model) {
    const QByteArray hmm = QFile::encodeName(model.acousticModelPath);
    const QByteArray lm = QFile::encodeName(model.languageModelPath);
    const QByteArray dict = QFile::encodeName(model.dictionaryPath);
    silenceLibraryLog();
    std::lock_guard lock(loadMutex());
    if (!loadsWithoutEndingTheProcess(hmm, lm, dict))
        return SpeechRecognizerError::recognizerUnavailable();
    cmd_ln_t* config = makeConfig(hmm, lm, dict);
    if (!config)
        return SpeechRecognizerError::recognizerUnavailable();
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        return SpeechRecognizerError::recognizerUnavailable();
    }
    return std::unique_ptr<PocketSphinxDecoder>(new PocketSphinxDecoder(decoder, config));
}

PocketSphinxDecoder::PocketSphinxDecoder(ps_decoder_s* decoder, cmd_ln_s* config)
    : m_decoder(decoder)
    , m_config(config) {
    const auto frameRate = cmd_ln_int32_r(config, "-frate");
    if (frameRate > 0)
        m_frameRate = frameRate;
}

PocketSphinxDecoder::~PocketSphinxDecoder() {
    ps_free(m_decoder);
    cmd_ln_free_r(m_config);
}

Result<void, SpeechRecognizerError> PocketSphinxDecoder::beginStream() {
    if (m_inUtterance)
        ps_end_utt(m_decoder);
    m_inUtterance = false;
    m_utteranceHasSpeech = false;
    m_samples = 0;
    m_lastPartialAt = 0;
    m_lastPartial.clear();
    if (ps_start_stream(m_decoder) < 0 || ps_start_utt(m_decoder) < 0)
        return decodingFailed();
    m_inUtterance = true;
    return {};
}

Result<void, SpeechRecognizerError> PocketSphinxDecoder::process(const qint16* samples, qsizetype count,
                                                                 QList<Hypothesis>& out) {
    if (!m_inUtterance) {
        if (ps_start_utt(m_decoder) < 0)
            return decodingFailed();
        m_inUtterance = true;
    }
    // Small steps, so that the end of speech is noticed near where it happens and a partial
    // hypothesis is not delayed by a long block.
    constexpr qsizetype step = sampleRate / 10;
    for (qsizetype offset = 0; offset < count; offset += step) {
        const qsizetype n = std::min(step, count - offset);
        if (ps_process_raw(m_decoder, samples + offset, size_t(n), FALSE, FALSE) < 0)
            return decodingFailed();
        m_samples += n;
        const bool inSpeech = ps_get_in_speech(m_decoder);
        if (inSpeech && !m_utteranceHasSpeech) {
            m_utteranceHasSpeech = true;
            m_lastPartialAt = m_samples;
        }
        if (m_utteranceHasSpeech && !inSpeech) {
            finishUtterance(out);
            if (ps_start_utt(m_decoder) < 0)
                return decodingFailed();
            m_inUtterance = true;
            continue;
        }
        if (m_utteranceHasSpeech && m_partialInterval > 0 &&
            m_samples - m_lastPartialAt >= qint64(m_partialInterval * sampleRate)) {
            m_lastPartialAt = m_samples;
            const char* hyp = ps_get_hyp(m_decoder, nullptr);
            const QString text = QString::fromUtf8(hyp ? hyp : "").simplified();
            if (!text.isEmpty() && text != m_lastPartial) {
                m_lastPartial = text;
                out.append(Hypothesis{false, text, {}, position()});
            }
        }
    }
    return {};
}

void PocketSphinxDecoder::skip(qsizetype samples) {
    m_samples += samples;
}

Result<void, SpeechRecognizerError> PocketSphinxDecoder::endStream(QList<Hypothesis>& out) {
    if (m_inUtterance)
        finishUtterance(out);
    return {};
}

void PocketSphinxDecoder::finishUtterance(QList<Hypothesis>& out) {
    ps_end_utt(m_decoder);
    m_inUtterance = false;
    const bool hadSpeech = m_utteranceHasSpeech;
    const bool shownPartial = !m_lastPartial.isEmpty();
    m_utteranceHasSpeech = false;
    m_lastPartial.clear();
    if (!hadSpeech)
        return;

    Hypothesis final{true, {}, {}, position()};
    QStringList words;
    for (ps_seg_t* seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
        const QString word = spokenWord(ps_seg_word(seg));
        if (word.isEmpty())
            continue;
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        final.words.append(Word{word, startFrame / m_frameRate, (endFrame + 1) / m_frameRate});
        words << word;
    }
    final.text = words.join(QLatin1Char(' '));
    // An utterance of noise alone ends silently, unless its words were already shown and must be
    // taken back.
    if (!final.text.isEmpty() || shownPartial)
        out.append(final);
}

} // namespace nuvra
