/*
 * Runs speech recognition on one worker thread fed by a queue of commands. Calls to begin, append
 * and finish become commands stamped with a generation number; run() takes them in order, converts
 * and decodes the audio, and reports through the callbacks. m_generation, guarded by
 * m_callbackMutex, says which recognition the callbacks belong to, so results of a replaced or
 * cancelled one are discarded. prepare() must have loaded the decoder before the worker reaches a
 * begin command, or that recognition fails as unavailable.
 */
#include "engine/PocketSphinxEngine.h"

#include "engine/EngineLog.h"

namespace nuvra {

namespace {

const ComponentLog console = engineLog("SpeechRecognizer");

} // namespace

PocketSphinxEngine::PocketSphinxEngine(Config config)
    : m_config(std::move(config)) {}

PocketSphinxEngine::~PocketSphinxEngine() {
    {
        // Waits for a callback that is still running. From here on the worker finds no callback to
        // call, even while it finishes its current command.
        std::lock_guard lock(m_callbackMutex);
        m_callbacks = {};
        ++m_generation;
    }
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_queueMutex);
            // With the queue emptied, quit is the next command the worker sees, so join() waits
            // for no more than the command in hand.
            m_queue.clear();
            m_queue.push_back(Command{Command::Kind::quit, 0, {}, 0});
        }
        m_queueChanged.notify_one();
        m_worker.join();
    }
}

RecognitionEngineFactory PocketSphinxEngine::factory(QStringList searchFolders) {
    // The model is looked up at each call, not when the factory is made, so its files are only
    // loaded later, by prepare().
    return [searchFolders](
               const QString& locale) -> Result<std::shared_ptr<RecognitionEngine>, SpeechRecognizerError> {
        auto model = SpeechModel::find(locale, searchFolders);
        if (!model)
            return model.error();
        return std::shared_ptr<RecognitionEngine>(std::make_shared<PocketSphinxEngine>(Config{*model}));
    };
}

Result<void, SpeechRecognizerError> PocketSphinxEngine::prepare() {
    // Held during the whole load, so a second caller waits and then finds the decoder ready. After
    // a failure m_decoder stays null and a later call tries again.
    std::lock_guard lock(m_loadMutex);
    if (m_decoder)
        return {};
    auto decoder = PocketSphinxDecoder::load(m_config.model);
    if (!decoder)
        return decoder.error();
    m_decoder = std::move(decoder).value();
    m_decoder->setPartialInterval(m_config.partialInterval);
    return {};
}

void PocketSphinxEngine::begin(Callbacks callbacks) {
    quint64 generation = 0;
    {
        std::lock_guard lock(m_callbackMutex);
        m_callbacks = std::move(callbacks);
        generation = ++m_generation;
    }
    {
        std::lock_guard lock(m_queueMutex);
        // Whatever still waits belongs to an earlier recognition.
        m_queue.clear();
        m_queuedSeconds = 0;
        m_queue.push_back(Command{Command::Kind::begin, generation, {}, 0});
        // The thread starts with the first recognition and is kept for later ones. Starting it
        // under the queue lock lets push() test joinable() without a race.
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
    }
    m_queueChanged.notify_one();
}

void PocketSphinxEngine::append(const AudioBuffer& audio) {
    if (audio.isEmpty())
        return;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_callbackMutex);
        generation = m_generation;
    }
    push(Command{Command::Kind::audio, generation, audio, 0});
}

void PocketSphinxEngine::finish() {
    quint64 generation = 0;
    {
        std::lock_guard lock(m_callbackMutex);
        generation = m_generation;
    }
    push(Command{Command::Kind::finish, generation, {}, 0});
}

// Once the callback lock has been taken, no callback is running and none of this recognition can
// follow. A block being decoded is finished, but its results no longer match the generation. The
// worker itself stays, waiting for the next begin().
void PocketSphinxEngine::cancel() {
    {
        std::lock_guard lock(m_callbackMutex);
        m_callbacks = {};
        ++m_generation;
    }
    std::lock_guard lock(m_queueMutex);
    m_queue.clear();
    m_queuedSeconds = 0;
}

void PocketSphinxEngine::push(Command command) {
    {
        std::lock_guard lock(m_queueMutex);
        // Before the first begin() there is no worker to take the command, so it is dropped.
        if (!m_worker.joinable())
            return;
        if (command.kind == Command::Kind::audio) {
            m_queuedSeconds += command.audio.durationSeconds();
            m_queue.push_back(std::move(command));
            // With a limit of 30 s and blocks of 1 s, the 31st waiting block brings the total to
            // 31 and turns the oldest into a gap, leaving 30. A single block longer than the limit
            // becomes a gap itself.
            while (m_queuedSeconds > m_config.maxQueuedSeconds)
                dropOldestAudio();
        } else {
            m_queue.push_back(std::move(command));
        }
    }
    m_queueChanged.notify_one();
}

// Called with the queue locked. The dropped block becomes a gap of the same length, merged with a
// gap just before it, so the worker still counts the time it covered.
void PocketSphinxEngine::dropOldestAudio() {
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->kind != Command::Kind::audio)
            continue;
        const double seconds = it->audio.durationSeconds();
        m_queuedSeconds -= seconds;
        // With blocks of 0.5 s, the first drop leaves a gap of 0.5 s and the next one extends it
        // to 1 s, so a long overload does not fill the queue with gaps. A gap of another
        // generation is left alone, as the worker judges each command by its generation.
        if (it != m_queue.begin() && std::prev(it)->kind == Command::Kind::gap &&
            std::prev(it)->generation == it->generation) {
            std::prev(it)->gapSeconds += seconds;
            m_queue.erase(it);
        } else {
            *it = Command{Command::Kind::gap, it->generation, {}, seconds};
        }
        // The iterator may be invalid after the erase, so the loop must not go on.
        return;
    }
    // No audio is waiting, so anything left in the total is rounding error; clearing it lets the
    // loop in push() end.
    m_queuedSeconds = 0;
}

void PocketSphinxEngine::run() {
    for (;;) {
        Command command;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueChanged.wait(lock, [this] { return !m_queue.empty(); });
            // Taken out of the queue so that decoding runs without the lock and append() is not
            // held up by it.
            command = std::move(m_queue.front());
            m_queue.pop_front();
            if (command.kind == Command::Kind::audio)
                m_queuedSeconds = std::max(0.0, m_queuedSeconds - command.audio.durationSeconds());
        }
        if (command.kind == Command::Kind::quit)
            return;
        if (command.kind == Command::Kind::begin) {
            m_workerGeneration = command.generation;
            // The result is dropped on purpose: it is the tail of the previous recognition's
            // audio.
            m_converter.flush();
            m_finishedText.clear();
            m_failed = false;
            m_reportedDrop = false;
            bool prepared = false;
            {
                // The lock makes a decoder stored by the thread in prepare() visible here. Later
                // uses need no lock, because prepare() does not replace a decoder once it is set.
                std::lock_guard lock(m_loadMutex);
                prepared = m_decoder != nullptr;
            }
            if (!prepared) {
                fail(SpeechRecognizerError::recognizerUnavailable());
                continue;
            }
            if (auto started = m_decoder->beginStream(); !started)
                fail(started.error());
            continue;
        }
        // Leftovers of a recognition that was replaced or cancelled.
        if (command.generation != m_workerGeneration)
            continue;
        // A failed recognition takes no more audio but still answers finish(), so a stop does not
        // wait in vain.
        if (m_failed && command.kind != Command::Kind::finish)
            continue;
        switch (command.kind) {
        case Command::Kind::audio:
            decode(m_converter.convert(command.audio));
            break;
        case Command::Kind::gap:
            if (!m_reportedDrop) {
                console.warning().noquote() << "Recognition is falling behind the audio; dropping audio it "
                                               "cannot keep up with.";
                m_reportedDrop = true;
            }
            // Half a second of dropped audio moves the position on by 8000 samples.
            m_decoder->skip(qsizetype(command.gapSeconds * PocketSphinxDecoder::sampleRate));
            break;
        case Command::Kind::finish: {
            if (!m_failed) {
                // The converter may still hold the last samples; they must reach the decoder
                // before the stream ends.
                decode(m_converter.flush());
                QList<PocketSphinxDecoder::Hypothesis> hypotheses;
                if (auto ended = m_decoder->endStream(hypotheses); ended)
                    deliver(hypotheses);
                else
                    fail(ended.error());
            }
            // Results were delivered on this same thread, so finished() comes after them. The
            // generation is compared again because cancel() or begin() may have run during the
            // decoding.
            std::lock_guard lock(m_callbackMutex);
            if (m_generation == m_workerGeneration && m_callbacks.finished)
                m_callbacks.finished();
            break;
        }
        case Command::Kind::begin:
        case Command::Kind::quit:
            break;
        }
    }
}

void PocketSphinxEngine::decode(const AudioBuffer& converted) {
    if (converted.isEmpty() || m_failed)
        return;
    const auto samples = SampleConverter::toInt16(converted);
    QList<PocketSphinxDecoder::Hypothesis> hypotheses;
    const auto processed = m_decoder->process(samples.constData(), samples.size(), hypotheses);
    // Hypotheses made before a failure are still delivered, ahead of the error.
    deliver(hypotheses);
    if (!processed)
        fail(processed.error());
}

// Each result carries the whole text so far, not just the current sentence. After "Hello there."
// the words "how are" are reported as "Hello there. How are", and only the final form is kept in
// m_finishedText. An empty final hypothesis, which takes back a partial one, yields the finished
// text alone, without a trailing space.
void PocketSphinxEngine::deliver(const QList<PocketSphinxDecoder::Hypothesis>& hypotheses) {
    for (const auto& hypothesis : hypotheses) {
        RecognitionResult result;
        result.isFinal = hypothesis.isFinal;
        result.position = hypothesis.position;
        const QString sentence = PocketSphinxDecoder::sentence(hypothesis.text, hypothesis.isFinal);
        const QString separator =
            m_finishedText.isEmpty() || sentence.isEmpty() ? QString() : QStringLiteral(" ");
        result.text = m_finishedText + separator + sentence;
        if (hypothesis.isFinal)
            m_finishedText = result.text;
        // Held while the callback runs, so a callback must not call begin(), append(), finish() or
        // cancel() directly: each takes this same non-recursive mutex.
        std::lock_guard lock(m_callbackMutex);
        if (m_generation == m_workerGeneration && m_callbacks.result)
            m_callbacks.result(result);
    }
}

void PocketSphinxEngine::fail(const SpeechRecognizerError& error) {
    // Stays set until the next begin command, so the rest of this recognition's audio is ignored.
    m_failed = true;
    std::lock_guard lock(m_callbackMutex);
    if (m_generation == m_workerGeneration && m_callbacks.error)
        m_callbacks.error(error);
}

} // namespace nuvra
