// Exporting a long meeting from the review: the PDF summary of a meeting with 1,000 active
// suggestions, 200 chat exchanges and a 200-line summary, and the Markdown of a three-hour meeting.
// Run it from a release build:
//
//     cmake --preset release -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release --target
//     export_bench && QT_QPA_PLATFORM=offscreen build/release/bench/export_bench
//
// The PDF is written twice: on the main thread, where the main thread's longest stall (a 5 ms timer
// firing late) is the whole write; and on the thread pool through BackgroundJob, as the save does,
// which shows that QPdfWriter paints off the main thread and what the main thread then feels. Each
// figure is the median of five runs.

#include "core/BackgroundJob.h"
#include "core/MeetingMarkdown.h"
#include "meeting/PDFSummaryView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace nuvra;

namespace {

Suggestion suggestion(int index) {
    static const QList<SuggestionCategory> categories = allSuggestionCategories();
    return Suggestion::create(
        categories.at(index % categories.size()),
        QStringLiteral("Suggestion %1: ask who owns the follow-up on the vendor contract and "
                       "whether the budget for the second quarter covers it")
            .arg(index + 1),
        0.8);
}

MeetingSession longMeeting(int suggestions, int chats, int summaryLines, int utterances, double seconds) {
    MeetingSession session;
    session.title = QStringLiteral("Quarterly planning with the whole team");
    session.startTime = Date::now().addingSeconds(-seconds);
    session.endTime = Date::now();
    for (int i = 0; i < utterances; ++i)
        session.utterances << Utterance{QUuid::createUuid(), QStringLiteral("Speaker 1"),
                                        QStringLiteral("Words of utterance %1").arg(i), 3.0 * i};
    QStringList summary;
    for (int i = 0; i < summaryLines; ++i)
        summary << QStringLiteral(
                       "- Point %1 of the summary, about a decision the team took and who follows it up")
                       .arg(i + 1);
    session.summary = summary.join(QLatin1Char('\n'));
    for (int i = 0; i < 20; ++i)
        session.actionItems << QStringLiteral("- [ ] Action item %1 for someone on the team").arg(i + 1);
    for (int i = 0; i < suggestions; ++i)
        session.suggestions << suggestion(i);
    for (int i = 0; i < chats; ++i)
        session.chatMessages << MeetingSession::ChatMessage{
            QUuid::createUuid(), QStringLiteral("Question %1 about what was said?").arg(i + 1),
            QStringLiteral("Answer %1: a few sentences that sum up what the transcript says about it, long "
                           "enough to wrap over two lines of the card on the page.")
                .arg(i + 1),
            Date::now()};
    return session;
}

// Runs `work` from the event loop and returns how late a 5 ms timer fired at most meanwhile.
double longestStall(const std::function<void(std::function<void()> done)>& work) {
    QEventLoop loop;
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(5);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, (now - last) / 1e6 - 5);
        last = now;
    });
    clock.start();
    meter.start();
    QTimer::singleShot(20, [&] { work([&] { QTimer::singleShot(20, &loop, &QEventLoop::quit); }); });
    loop.exec();
    return longest;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.pdf"));
    const MeetingSession meeting = longMeeting(1000, 200, 200, 3600, 3 * 3600);

    std::vector<double> writes;
    std::vector<double> mainStalls;
    for (int run = 0; run < 5; ++run) {
        double written = 0;
        mainStalls.push_back(longestStall([&](std::function<void()> done) {
            QElapsedTimer timer;
            timer.start();
            const Result<void> result = PDFSummaryView::writePdf(meeting, path);
            written = timer.nsecsElapsed() / 1e6;
            if (!result)
                std::fprintf(stderr, "%s\n", qPrintable(result.error().description()));
            done();
        }));
        writes.push_back(written);
    }
    PDFSummaryView probe(meeting);
    probe.layOut(nullptr);
    std::printf("PDF of 1,000 suggestions, 200 chat exchanges, a 200-line summary: %d pages, %.0f KB\n",
                probe.pageCount(), QFileInfo(path).size() / 1024.0);
    std::printf("  on the main thread: write %.0f ms, longest main-thread stall %.0f ms\n", median(writes),
                median(mainStalls));

    std::vector<double> pooled;
    std::vector<double> pooledStalls;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        pooledStalls.push_back(longestStall([&](std::function<void()> done) {
            timer.start();
            BackgroundJob::run([meeting, path] { return PDFSummaryView::writePdf(meeting, path).hasValue(); },
                               &app,
                               [&, done](bool ok) {
                                   pooled.push_back(timer.nsecsElapsed() / 1e6);
                                   if (!ok)
                                       std::fprintf(stderr, "the pooled write failed\n");
                                   done();
                               });
        }));
    }
    std::printf("  on the thread pool: write %.0f ms, longest main-thread stall %.1f ms\n", median(pooled),
                median(pooledStalls));

    const MeetingSession threeHours = longMeeting(1900, 100, 40, 3600, 3 * 3600);
    std::vector<double> markdowns;
    qsizetype size = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        size = MeetingMarkdown::exportDocument(threeHours).size();
        markdowns.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("Markdown of a three-hour meeting (3,600 segments, 1,900 suggestions, 100 chat exchanges): "
                "%.1f ms, %lld characters\n",
                median(markdowns), static_cast<long long>(size));
    return 0;
}
