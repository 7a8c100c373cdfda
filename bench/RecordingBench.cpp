// A whole recording under load: how long the main thread (the one that draws every window) is held up
// while a recording runs with live recognition and suggestions, and how much memory the process holds
// after an hour of speech. Run it from a release build:
//
//     cmake --preset release -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release --target
//     recording_bench && build/release/bench/recording_bench [-v] [--seconds N] [--hours N]
//
// The microphone is a stand-in that plays espeak-ng speech, made at start-up, in a loop of 1024-frame
// blocks at 48 kHz from a thread of its own; everything above it is real: the capture, the recorder
// writing its file, PocketSphinx, the three loops, the crash-recovery copy, an Ollama client asking a
// loopback server for suggestions every second, and at the end the stop with its summary and vault
// file.
//
// The stall run feeds the speech at the wall clock's pace for --seconds (120 by default). A stall is
// the time a 5 ms timer on the main thread fires late: the longest is what a user would feel as a
// frozen window. The same meter over the idle main thread first shows what the machine itself adds.
// The long run (--hours N, --hour for one) feeds N hours of speech as fast as recognition keeps up
// (recognition stays at most ten seconds of audio behind, so none is dropped), which takes about a
// fifth of the time on one core: the main thread handles four to five times the blocks per second it
// would live, while the suggestion clock keeps the wall clock's pace, so the meeting gets fewer
// suggestions than a real one of that length. The long run (and with -v the live one) ends with its
// stall log: every stall over 20 ms, when it ended, how long the main thread ran and waited for a
// core in it, and whether a crash-recovery copy of the meeting, a write that grows with the meeting,
// was saved in it.

#include "AudioFileReading.h"
#include "LoopbackProvider.h"
#include "MemoryKeychain.h"
#include "ProcessMemory.h"
#include "SessionManagerTestSeam.h"
#include "SpeechLoopSystem.h"
#include "Spin.h"
#include "StallMeter.h"

#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "engine/CrashRecovery.h"
#include "engine/NotificationService.h"
#include "engine/PocketSphinxEngine.h"
#include "engine/SessionManager.h"
#include "engine/SoundPlayer.h"
#include "services/ProviderClientFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

// -v: the engine's console lines, and the live run's stall log as well as the long run's.
bool verbose = false;

class SilentSoundPlayer final : public SoundPlayer {
public:
    void play(const QString&) override {}
    void beep() override {}
};

class NoNotifier final : public Notifier {
public:
    QCoro::Task<Result<bool>> requestAuthorization() override { co_return false; }
    void post(const NotificationContent&) override {}
};

// Passes everything to the real engine and tells the looped microphone how far recognition has got.
class MeteredEngine final : public RecognitionEngine {
public:
    MeteredEngine(std::shared_ptr<RecognitionEngine> engine, std::shared_ptr<SpeechLoopPace> pace)
        : m_engine(std::move(engine))
        , m_pace(std::move(pace)) {}

    Result<void, SpeechRecognizerError> prepare() override { return m_engine->prepare(); }
    void begin(Callbacks callbacks) override {
        auto result = std::move(callbacks.result);
        callbacks.result = [pace = m_pace, result](const RecognitionResult& recognised) {
            pace->recognisedSeconds = std::max(pace->recognisedSeconds.load(), recognised.position);
            result(recognised);
        };
        m_engine->begin(std::move(callbacks));
    }
    void append(const AudioBuffer& audio) override { m_engine->append(audio); }
    void finish() override { m_engine->finish(); }
    void cancel() override { m_engine->cancel(); }

private:
    std::shared_ptr<RecognitionEngine> m_engine;
    std::shared_ptr<SpeechLoopPace> m_pace;
};

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// About half a minute of a steady voice at 48 kHz mono, a second of silence after each sentence.
AudioBuffer makeSpeech(const QString& folder) {
    const QStringList sentences = {
        QStringLiteral("The project is on schedule and the budget is approved."),
        QStringLiteral("We need to finish the report by Friday."),
        QStringLiteral("This is a test of speech recognition."),
        QStringLiteral("Let us review the quarterly numbers before the meeting ends."),
        QStringLiteral("The design team will share the new layout next week."),
        QStringLiteral("Please send the notes to everyone after the call."),
    };
    QStringList parts;
    for (qsizetype index = 0; index < sentences.size(); ++index) {
        const QString spoken = QDir(folder).filePath(QStringLiteral("spoken-%1.wav").arg(index));
        const QString shaped = QDir(folder).filePath(QStringLiteral("shaped-%1.wav").arg(index));
        if (!run(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-v"), QStringLiteral("en-us+f3"), QStringLiteral("-s"),
                  QStringLiteral("130"), QStringLiteral("-w"), spoken, sentences.at(index)}) ||
            !run(QStringLiteral("sox"),
                 {QStringLiteral("-D"), spoken, QStringLiteral("-r"), QStringLiteral("48000"),
                  QStringLiteral("-c"), QStringLiteral("1"), shaped, QStringLiteral("pad"),
                  QStringLiteral("0"), QStringLiteral("1")}))
            return {};
        parts << shaped;
    }
    const QString joined = QDir(folder).filePath(QStringLiteral("speech.wav"));
    if (!run(QStringLiteral("sox"), QStringList{QStringLiteral("-D")} + parts + QStringList{joined}))
        return {};
    return bench::readWholeFile(joined);
}

struct RunFigures {
    double recordedSeconds = 0;
    double wallSeconds = 0;
    double longestStallMs = 0;
    double longestBusyMs = 0;
    double busyShare = 0;
    int stallsOver50 = 0;
    double residentMB = 0;
    double stopSeconds = 0;
    double longestStopStallMs = 0;
    double residentAfterStopMB = 0;
    qsizetype utterances = 0;
    qsizetype words = 0;
    qsizetype suggestions = 0;
    int suggestionRequests = 0;
    qint64 largestRequest = 0;
    bool vaultFileWritten = false;
};

// Runs the event loop until `done` holds or `limitSeconds` have passed.
void waitUntil(const std::function<bool()>& done, double limitSeconds,
               const std::function<void()>& tick = {}) {
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (tick)
            tick();
        if (done() || clock.elapsed() > limitSeconds * 1000)
            loop.quit();
    });
    check.start(100);
    loop.exec();
}

// One recording over the looped speech: `leadSeconds` below zero keeps the wall clock's pace.
RunFigures record(const AudioBuffer& speech, double totalSeconds, double leadSeconds, bool progress) {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("vault"));
    LoopbackProvider provider;
    if (provider.baseUrl().isEmpty()) {
        std::fprintf(stderr, "The loopback provider could not listen.\n");
        return {};
    }

    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));
    recordRecordingConsent(defaults);
    AppSettings settings(defaults, std::make_shared<test::MemoryKeychain>());
    settings.setAIProviderFactory(makeProviderClient);
    settings.setAiProvider(AIProviderType::ollama);
    settings.setOllamaBaseURL(provider.baseUrl().toString());
    settings.setAiModel(QStringLiteral("bench"));
    settings.setVaultURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("vault"))));
    settings.setAudioRecordingEnabled(true);
    settings.setAudioStorageURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("audio"))));
    settings.setSuggestionIntervalSeconds(1);

    auto pace = std::make_shared<SpeechLoopPace>();
    pace->leadSeconds = leadSeconds;
    pace->totalSeconds = totalSeconds;
    SessionManager::Environment environment;
    environment.audioSystem = std::make_shared<SpeechLoopSystem>(speech, pace);
    environment.recognitionEngineFactory =
        [pace, real = PocketSphinxEngine::factory()](
            const QString& locale) -> Result<std::shared_ptr<RecognitionEngine>, SpeechRecognizerError> {
        auto engine = real(locale);
        if (!engine)
            return engine.error();
        return std::shared_ptr<RecognitionEngine>(std::make_shared<MeteredEngine>(*engine, pace));
    };
    environment.soundPlayer = std::make_shared<SilentSoundPlayer>();
    environment.notifications = std::make_shared<NotificationService>(std::make_unique<NoNotifier>());
    environment.defaults = defaults;
    environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    environment.temporaryFolder = folder.path();
    SessionManager manager(environment);

    RunFigures figures;
    StallMeter meter(StallMeter::Options{.keepStallsOver20ms = true, .onStallOver50ms = {}});
    QElapsedTimer wall;
    QList<double> copiesSaved;
    QObject::connect(&SessionManagerTestSeam::crashRecovery(manager), &CrashRecovery::sessionSaved,
                     [&] { copiesSaved.append(wall.elapsed() / 1000.0); });
    wall.start();
    meter.start();
    manager.startRecording(settings, QStringLiteral("Bench meeting"));
    qint64 lastReport = 0;
    waitUntil([&] { return pace->done.load() || manager.phase() != SessionManager::Phase::recording; },
              totalSeconds * 2 + 120,
              [&] {
                  if (!progress || wall.elapsed() - lastReport < 60000)
                      return;
                  lastReport = wall.elapsed();
                  std::fprintf(stderr,
                               "  %5.0f s of speech in %4.0f s, %lld utterances, %.0f MB resident, longest "
                               "stall so far %.1f ms (%d over 50 ms)\n",
                               pace->deliveredSeconds.load(), wall.elapsed() / 1000.0,
                               qlonglong(manager.session().utterances.size()), residentMB(),
                               meter.longestMs(), meter.stallsOver50());
              });
    // Let recognition and the transcript catch up with the last of the audio before measuring.
    waitUntil([&] { return pace->recognisedSeconds.load() >= pace->deliveredSeconds.load() - 12; }, 60);
    figures.recordedSeconds = pace->deliveredSeconds;
    figures.wallSeconds = wall.elapsed() / 1000.0;
    figures.longestStallMs = meter.longestMs();
    figures.longestBusyMs = meter.longestBusyMs();
    figures.busyShare = meter.busyShare();
    figures.stallsOver50 = meter.stallsOver50();
    if (verbose || progress) {
        int over50WithCopy = 0;
        for (const StallMeter::Stall& stall : meter.stalls()) {
            const double at = stall.endedAtSeconds;
            const double began = at - (stall.ms + StallMeter::intervalMs) / 1000.0;
            const bool copy = std::any_of(copiesSaved.cbegin(), copiesSaved.cend(),
                                          [&](double saved) { return saved >= began && saved <= at; });
            if (copy && stall.ms > 50)
                ++over50WithCopy;
            std::fprintf(
                stderr,
                "  stall of %.1f ms at %.2f s (monotonic %.0f ms): ran %.1f ms, waited %.1f ms for a "
                "core, %ld major page faults%s\n",
                stall.ms, at, stall.endedAtMonotonicMs, stall.ranMs, stall.waitedForCoreMs, stall.majorFaults,
                copy ? ", a crash copy saved in it" : "");
        }
        std::fprintf(stderr, "  %lld crash copies saved; %d of the %d stalls over 50 ms saved one\n",
                     qlonglong(copiesSaved.size()), over50WithCopy, meter.stallsOver50());
    }
    figures.residentMB = residentMB();
    figures.utterances = manager.session().utterances.size();
    for (const Utterance& utterance : manager.session().utterances)
        figures.words += utterance.text.split(u' ', Qt::SkipEmptyParts).size();
    figures.suggestions = manager.session().suggestions.size();
    figures.suggestionRequests = provider.suggestionRequests();
    figures.largestRequest = provider.largestRequest();

    meter.reset();
    QElapsedTimer stopping;
    stopping.start();
    QCoro::waitFor(manager.stopRecording(settings));
    figures.stopSeconds = stopping.elapsed() / 1000.0;
    figures.longestStopStallMs = meter.longestMs();
    figures.residentAfterStopMB = residentMB();
    figures.vaultFileWritten = !QDir(settings.meetingsFolderURL()->toLocalFile())
                                    .entryList({QStringLiteral("*.md")}, QDir::Files)
                                    .isEmpty();
    return figures;
}

// The same meter over an idle main thread: what the machine itself adds to every figure.
void printIdleStalls(double seconds) {
    StallMeter meter;
    meter.start();
    spin(int(seconds * 1000));
    std::printf(
        "idle main thread, the machine's own share: longest stall %.1f ms over %.0f s (%d stalls over "
        "50 ms)\n",
        meter.longestMs(), seconds, meter.stallsOver50());
}

void print(const char* name, const RunFigures& figures) {
    std::printf("%s: %.0f s of speech in %.0f s\n", name, figures.recordedSeconds, figures.wallSeconds);
    std::printf(
        "  longest main-thread stall: %.1f ms over %.0f s of recording (%d stalls over 50 ms); main thread "
        "busy %.1f %% of the time, its longest run of work between two ticks %.1f ms (the rest of a "
        "longer stall is time the machine kept it waiting)\n",
        figures.longestStallMs, figures.wallSeconds, figures.stallsOver50, 100 * figures.busyShare,
        figures.longestBusyMs);
    std::printf("  resident memory: %.0f MB while recording, %.0f MB after the stop\n", figures.residentMB,
                figures.residentAfterStopMB);
    std::printf(
        "  %lld utterances, %lld words, %lld suggestions from %d requests (largest request %.0f KB)\n",
        qlonglong(figures.utterances), qlonglong(figures.words), qlonglong(figures.suggestions),
        figures.suggestionRequests, figures.largestRequest / 1024.0);
    std::printf("  stop: %.2f s, longest main-thread stall during it %.1f ms, vault file %s\n",
                figures.stopSeconds, figures.longestStopStallMs,
                figures.vaultFileWritten ? "written" : "MISSING");
}

} // namespace

int main(int argc, char** argv) {
    // Figures as they come, also into a file, so a long run that is cut short still shows its first.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Nuvra"));
    QCoreApplication::setApplicationName(QStringLiteral("Nuvra bench"));
    QStringList arguments = app.arguments().mid(1);
    verbose = arguments.removeAll(QStringLiteral("-v")) > 0;
    // The engine's console lines would drown the figures.
    if (!verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
    double hours = arguments.removeAll(QStringLiteral("--hour")) > 0 ? 1 : 0;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--hours"));
        at >= 0 && at + 1 < arguments.size())
        hours = arguments.at(at + 1).toDouble();
    double seconds = 120;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--seconds"));
        at >= 0 && at + 1 < arguments.size())
        seconds = arguments.at(at + 1).toDouble();

    QTemporaryDir folder;
    const AudioBuffer speech = makeSpeech(folder.path());
    if (speech.isEmpty()) {
        std::fprintf(stderr, "Could not make the speech (espeak-ng and sox are needed).\n");
        return 1;
    }
    std::printf("speech loop: %.1f s at %d Hz, %d channel(s)\n", speech.durationSeconds(), speech.sampleRate,
                speech.channelCount);

    printIdleStalls(std::min(seconds, 60.0));

    const RunFigures live = record(speech, seconds, -1, false);
    print("live pace", live);
    if (live.longestStallMs > 50)
        std::printf("  over the 50 ms goal\n");

    if (hours > 0) {
        const RunFigures longRun = record(speech, hours * 3600, 10, true);
        const QByteArray name = QStringLiteral("%1 simulated hour(s)").arg(hours).toUtf8();
        print(name.constData(), longRun);
        if (longRun.longestStallMs > 100)
            std::printf("  over the 100 ms goal\n");
        std::printf("resident memory after %s: %.0f MB (peak of the whole process %.0f MB)\n",
                    name.constData(), longRun.residentMB, peakResidentMB());
    } else {
        std::printf("peak resident memory: %.0f MB (run with --hours N for a long meeting's figures)\n",
                    peakResidentMB());
    }
    return 0;
}
