// The review of a long meeting, and the playback of a long recording.
//
// review_bench [--player]: the review of a three-hour meeting (5,000 utterances, 500 suggestions,
// 100 chat exchanges, a 30-line summary): the time to show it, to open the transcript preview and
// to apply a tag edit, each as the main thread spends it; then the review of a meeting whose summary
// is 1 MB long (under the cap a summary may have), shown and resized. With --player (run it in the test
// session, tests/session/run, which has a sound server): a three-hour CAF as a recording leaves it
// (32-bit float, 16 kHz mono), from opening to the first sound, a seek while playing, the memory
// that playing adds and the main thread's time per second of playback.
#include "MemoryKeychain.h"
#include "ProcessMemory.h"
#include "Spin.h"
#include "StallMeter.h"
#include "Timing.h"

#include "core/AppSettings.h"
#include "core/KeychainHelper.h"
#include "engine/AudioRecorder.h"
#include "engine/SessionManager.h"
#include "meeting/AudioPlayerState.h"
#include "meeting/PostMeetingView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMap>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + now.tv_nsec / 1e6;
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Runs the main loop until `done` or the time-out; the milliseconds it took.
template <typename Done> double waitFor(Done done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return clock.nsecsElapsed() / 1e6;
}

MeetingSession threeHourMeeting() {
    MeetingSession session;
    session.title = QStringLiteral("Three-hour planning");
    session.startTime = Date::fromSecondsSinceReference(800000000);
    session.endTime = session.startTime->addingSeconds(3 * 3600);
    const QString words = QStringLiteral(
        "we should look at the budget for the next quarter before we call the vendor about the deck");
    for (int i = 0; i < 5000; ++i)
        session.utterances.append({QUuid::createUuid(), QStringLiteral("Speaker %1").arg(i % 4 + 1),
                                   words + QStringLiteral(" number %1").arg(i), i * 2.16});
    for (int i = 0; i < 500; ++i) {
        Suggestion s;
        s.id = QUuid::createUuid();
        s.category = SuggestionCategory(i % 3);
        s.text = QStringLiteral("Suggestion %1 about the budget and the vendor").arg(i);
        s.isArchived = i % 5 == 0;
        session.suggestions.append(s);
    }
    for (int i = 0; i < 100; ++i)
        session.chatMessages.append({QUuid::createUuid(), QStringLiteral("Question %1?").arg(i),
                                     QStringLiteral("Answer %1, with a sentence or two of detail.").arg(i),
                                     *session.startTime});
    QStringList summary;
    for (int i = 0; i < 30; ++i)
        summary.append(QStringLiteral("- Point %1 of the meeting's summary").arg(i));
    session.summary = summary.join(u'\n');
    return session;
}

// A session manager of the benchmark's own, its log named `logName` in `folder`, holding `meeting`
// as a recovered meeting in review.
std::unique_ptr<SessionManager> reviewing(const MeetingSession& meeting, const QString& folder,
                                          const QString& logName) {
    SessionManager::Environment environment;
    environment.debugLogPath = QDir(folder).filePath(logName);
    environment.temporaryFolder = folder;
    auto manager = std::make_unique<SessionManager>(std::move(environment));
    manager->recoverSession(meeting);
    return manager;
}

// The review made anew and shown four times: the first of the process, then as the next meetings'
// reviews would be. Showing is one piece of work on the main thread, so its time is also its longest
// stall.
struct ReviewShows {
    QList<double> shows;
    QList<double> showCpus;
    // The longest stall in the 300 ms after each show.
    QList<double> settleStalls;
    // Making the first view's widgets.
    double buildMs = 0;
};

// Leaves the last review shown in `view`.
ReviewShows showReviews(SessionManager& manager, AppSettings& settings,
                        std::unique_ptr<PostMeetingView>& view) {
    ReviewShows measured;
    for (int run = 0; run < 4; ++run) {
        view.reset();
        const double cpu = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        view = std::make_unique<PostMeetingView>(manager, settings);
        if (run == 0)
            measured.buildMs = clock.nsecsElapsed() / 1e6;
        view->resize(1000, 800);
        view->show();
        QCoreApplication::processEvents();
        measured.shows.append(clock.nsecsElapsed() / 1e6);
        measured.showCpus.append(threadCpuMs() - cpu);
        // What is left to do once it is up (a layout, the paint after it) holds the thread too.
        StallMeter settling;
        settling.start();
        spin(300);
        settling.stop();
        measured.settleStalls.append(settling.longestBusyMs());
    }
    return measured;
}

void reviewBench(AppSettings& settings, const QString& folder) {
    const MeetingSession meeting = threeHourMeeting();
    const std::unique_ptr<SessionManager> reviewed = reviewing(meeting, folder, QStringLiteral("debug.log"));
    SessionManager& manager = *reviewed;
    std::unique_ptr<PostMeetingView> view;
    const auto [shows, showCpus, settleStalls, buildMs] = showReviews(manager, settings, view);

    // The preview opens with its first rows; the rest follow from the event loop.
    bool built = false;
    QObject::connect(view.get(), &PostMeetingView::transcriptPreviewBuilt, [&built] { built = true; });
    StallMeter meter;
    meter.start();
    double cpu = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    view->findChild<QToolButton*>(QStringLiteral("previewToggle"))->click();
    QCoreApplication::processEvents();
    const double expandMs = clock.nsecsElapsed() / 1e6;
    const double expandCpu = threadCpuMs() - cpu;
    const double filledMs = waitFor([&built] { return built; });
    const double fillStall = meter.stop();
    const double fillBusy = meter.longestBusyMs();

    // What a tag edit paints, for a verbose run.
    struct PaintCounter : QObject {
        QMap<QString, int> counts;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                counts[QString::fromLatin1(watched->metaObject()->className()) + u'#' +
                       watched->objectName() + u' ' +
                       QString::number(static_cast<QPaintEvent*>(event)->rect().height())]++;
            return false;
        }
    } paints;
    const bool verbose = qEnvironmentVariableIsSet("NUVRA_BENCH_VERBOSE");
    // Tags added and removed in turn, each with its layout and paint.
    QList<double> tagEdits;
    QList<double> tagEditCpus;
    for (int edit = 0; edit < 20; ++edit) {
        const QString tag = QStringLiteral("bench%1").arg(edit / 2);
        if (verbose && edit == 18)
            qApp->installEventFilter(&paints);
        cpu = threadCpuMs();
        clock.restart();
        if (edit % 2 == 0)
            manager.editSession(meeting.id, SessionEdits::AddTag{tag});
        else
            manager.editSession(meeting.id, SessionEdits::RemoveTag{tag});
        QCoreApplication::processEvents();
        tagEdits.append(clock.nsecsElapsed() / 1e6);
        tagEditCpus.append(threadCpuMs() - cpu);
        if (qEnvironmentVariableIsSet("NUVRA_BENCH_VERBOSE"))
            std::printf("    tag edit %d: %.1f ms (main thread %.1f ms), ended at %.6f\n", edit + 1,
                        tagEdits.last(), tagEditCpus.last(), monotonicSeconds());
        if (verbose && edit == 18) {
            qApp->removeEventFilter(&paints);
            for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
                std::printf("      painted %s: %d\n", qPrintable(it.key()), it.value());
        }
        // The chips taken away go now, not inside the next edit's time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::printf("review of a three-hour meeting (5,000 utterances, 500 suggestions, 100 chat exchanges, "
                "30-line summary):\n");
    std::printf("  show, the first in the process: %.0f ms (main thread %.0f ms, its longest stall; building "
                "the widgets %.0f ms)\n",
                shows.first(), showCpus.first(), buildMs);
    std::printf("  show, later ones: median %.0f ms (main thread %.0f ms)\n", median(shows.mid(1)),
                median(showCpus.mid(1)));
    std::printf("  longest main-thread stall in the 300 ms after a show: %.1f ms\n",
                *std::max_element(settleStalls.cbegin(), settleStalls.cend()));
    std::printf("  expand the transcript preview: %.0f ms (main thread %.0f ms); all rows in %.0f ms more, "
                "longest main-thread stall meanwhile %.1f ms (of which its own work %.1f ms)\n",
                expandMs, expandCpu, filledMs, fillStall, fillBusy);
    std::printf("  a tag edit (20, added and removed in turn): median %.1f ms, slowest %.1f ms (main thread "
                "median %.1f ms, slowest %.1f ms)\n",
                median(tagEdits), *std::max_element(tagEdits.cbegin(), tagEdits.cend()), median(tagEditCpus),
                *std::max_element(tagEditCpus.cbegin(), tagEditCpus.cend()));
}

// A meeting whose provider wrote a summary of about `characters` characters (still under the 1 MB
// that a summary may have), in bullets of a sentence or two, and an hour of transcript.
MeetingSession meetingWithLongSummary(qsizetype characters) {
    MeetingSession session;
    session.title = QStringLiteral("Runaway summary");
    session.startTime = Date::fromSecondsSinceReference(800000000);
    session.endTime = session.startTime->addingSeconds(3600);
    for (int i = 0; i < 1000; ++i)
        session.utterances.append({QUuid::createUuid(), QStringLiteral("Speaker %1").arg(i % 3 + 1),
                                   QStringLiteral("we went over item %1 of the plan").arg(i), i * 3.6});
    QString summary;
    summary.reserve(characters + 200);
    for (int i = 0; summary.size() < characters - 120; ++i)
        summary += QStringLiteral("- Point %1: the team went over the budget, the vendor and the launch date "
                                  "once more, and agreed to look again next week.\n")
                       .arg(i);
    session.summary = summary.trimmed();
    return session;
}

// The review of a meeting with a 1 MB summary: its appearance and resizes, as the main thread spends
// them.
void longSummaryBench(AppSettings& settings, const QString& folder) {
    const MeetingSession meeting = meetingWithLongSummary(1000 * 1000);
    const std::unique_ptr<SessionManager> reviewed =
        reviewing(meeting, folder, QStringLiteral("debug-long-summary.log"));
    std::unique_ptr<PostMeetingView> view;
    const auto [shows, showCpus, settleStalls, buildMs] = showReviews(*reviewed, settings, view);
    Q_UNUSED(buildMs);

    // A window dragged wider and narrower: each new width, and what the event loop does after it.
    QList<double> resizes;
    QList<double> resizeCpus;
    QList<double> resizeStalls;
    for (const int width : {800, 1200, 700, 1100, 900, 1300, 760, 1000}) {
        const double cpu = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        view->resize(width, 800);
        QCoreApplication::processEvents();
        resizes.append(clock.nsecsElapsed() / 1e6);
        resizeCpus.append(threadCpuMs() - cpu);
        StallMeter settling;
        settling.start();
        spin(200);
        settling.stop();
        resizeStalls.append(settling.longestBusyMs());
    }

    std::printf("review of a meeting with a %.2f MB summary (%lld characters):\n",
                double(meeting.summary->toUtf8().size()) / 1e6,
                static_cast<long long>(meeting.summary->size()));
    std::printf("  show, the first in the process: %.0f ms (main thread %.0f ms); later ones: median %.0f ms "
                "(main thread %.0f ms)\n",
                shows.first(), showCpus.first(), median(shows.mid(1)), median(showCpus.mid(1)));
    std::printf("  longest main-thread stall in the 300 ms after a show: %.1f ms\n",
                *std::max_element(settleStalls.cbegin(), settleStalls.cend()));
    std::printf("  a resize (8 widths from 700 to 1300 points): median %.1f ms, slowest %.1f ms (main thread "
                "median %.1f ms, slowest %.1f ms); longest main-thread stall after one %.1f ms\n",
                median(resizes), *std::max_element(resizes.cbegin(), resizes.cend()), median(resizeCpus),
                *std::max_element(resizeCpus.cbegin(), resizeCpus.cend()),
                *std::max_element(resizeStalls.cbegin(), resizeStalls.cend()));
}

void playerBench(const QString& folder) {
    const QString caf = QDir(folder).filePath(QStringLiteral("three-hours.caf"));
    {
        auto recorder = AudioRecorder::create(QUrl::fromLocalFile(caf), AudioFormat{16000, 1});
        if (!recorder) {
            std::fprintf(stderr, "The CAF could not be made: %s\n",
                         qPrintable(recorder.error().description()));
            return;
        }
        AudioBuffer block{16000, 1, QList<float>(16000)};
        for (int i = 0; i < 16000; ++i)
            block.samples[i] = 0.2f * float(std::sin(2 * M_PI * 440 * i / 16000.0));
        for (int second = 0; second < 3 * 3600; ++second)
            (void)(*recorder)->write(block);
        (*recorder)->finish();
    }

    const double before = residentMB();
    QElapsedTimer clock;
    clock.start();
    AudioPlayerState state(QUrl::fromLocalFile(caf));
    waitFor([&] { return state.hasPlayer() || state.loadFailed(); });
    if (!state.hasPlayer()) {
        std::fprintf(stderr, "The CAF did not load.\n");
        return;
    }
    state.play();
    waitFor([&] { return state.currentTime() > 0; });
    const double firstSoundMs = clock.nsecsElapsed() / 1e6;

    waitFor([] { return false; }, 1000);
    clock.restart();
    state.seek(5400);
    waitFor([&] { return state.currentTime() > 5400; });
    const double seekMs = clock.nsecsElapsed() / 1e6;

    // An idle main loop for ten seconds of playback: what the main thread then spends is the player's.
    const double cpu = threadCpuMs();
    spin(10000);
    const double cpuPerSecond = (threadCpuMs() - cpu) / 10.0;
    const double added = residentMB() - before;
    state.pause();

    std::printf("playback of a three-hour CAF (32-bit float, 16 kHz mono, %.0f MB):\n",
                QFileInfo(caf).size() / 1048576.0);
    std::printf("  open to first sound: %.0f ms\n", firstSoundMs);
    std::printf("  a seek while playing: %.0f ms\n", seekMs);
    std::printf("  memory added while playing: %.1f MB\n", added);
    std::printf("  main thread per second of playback: %.2f ms\n", cpuPerSecond);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool player = app.arguments().contains(QStringLiteral("--player"));
    QTemporaryDir folder;
    UserDefaults defaults(QDir(folder.path()).filePath(QStringLiteral("settings.json")));
    AppSettings settings(defaults, std::make_shared<test::MemoryKeychain>());
    reviewBench(settings, folder.path());
    longSummaryBench(settings, folder.path());
    if (player)
        playerBench(folder.path());
    return 0;
}
