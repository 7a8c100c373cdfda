// Times the meeting library's search service on a generated meetings folder of 5,000 meeting files,
// named and written as the transcript writer names and writes them, from a few lines to an hour of
// transcript (about 45 KB): the scan and the memory its cache holds, each search while a word is
// typed letter by letter, a burst of ten keystrokes that the service supersedes down to one answer,
// and the main thread's longest stall meanwhile. With --large, one more meeting of that many MB
// (a day-long transcript, or one written wrong) joins the folder; the peak resident memory of the
// whole run is given against the folder's size. With --oversized, one more file of that many MB
// (sparse, so it costs no disk) lies in the folder, larger than a meeting file may be: the scan
// passes it over unread. Run it from a release build:
//
//     cmake --preset release-tests -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release-tests
//     --target meeting_library_bench && build/release-tests/bench/meeting_library_bench [files]
//     [--large MB] [--oversized MB]
//
// The folder lives in a temporary folder, so after it is written its files are in the page cache, as
// they are for a vault in daily use.

#include "ProcessMemory.h"
#include "StallMeter.h"
#include "Timing.h"
#include "Vocabulary.h"

#include "core/MeetingSession.h"
#include "engine/MeetingFileName.h"
#include "engine/TranscriptLogger.h"
#include "library/MeetingSearchService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

const QStringList commonWords = {"the", "and",    "we",     "should", "about",    "think",   "that", "is",
                                 "so",  "budget", "launch", "team",   "customer", "release", "next", "week"};

QString sentence(QRandomGenerator& random, const QStringList& vocabulary) {
    QStringList words;
    const int length = 6 + int(random.bounded(14));
    for (int index = 0; index < length; ++index)
        words.append(random.bounded(3) == 0 ? commonWords.at(random.bounded(commonWords.size()))
                                            : vocabulary.at(random.bounded(vocabulary.size())));
    words.first()[0] = words.first()[0].toUpper();
    return words.join(u' ') + u'.';
}

// Most meetings are short; the longest is an hour of talk, about 500 utterances and 45 KB.
qint64 writeFolder(const QString& folder, int files, QRandomGenerator& random) {
    const QStringList vocabulary = makeVocabulary(random, 3000, 3, 10);
    const QDateTime newest(QDate(2026, 12, 1), QTime(9, 0));
    qint64 bytes = 0;
    for (int index = 0; index < files; ++index) {
        MeetingSession session;
        const QDateTime start = newest.addSecs(-qint64(index) * 5 * 3600);
        const double share = random.generateDouble();
        const int utterances = 3 + int(share * share * 500);
        session.startTime = Date::fromDateTime(start);
        session.endTime = session.startTime->addingSeconds(utterances * 7.0);
        session.captureMode = random.bounded(4) == 0 ? CaptureMode::memo : CaptureMode::call;
        if (random.bounded(2) == 0)
            session.title = sentence(random, vocabulary).chopped(1);
        for (int line = 0; line < utterances; ++line)
            session.utterances.append({QUuid::createUuid(),
                                       line % 3 == 0 ? QStringLiteral("Speaker 2") : QStringLiteral("You"),
                                       sentence(random, vocabulary), line * 7.0});
        session.summary = sentence(random, vocabulary);
        const QByteArray content = TranscriptLogger::renderMarkdown(session).toUtf8();
        QFile file(folder + u'/' + MeetingFileName{start, session.captureMode, 1}.toString());
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return -1;
        bytes += content.size();
    }
    return bytes;
}

// One meeting of about `megabytes` MB whose words the searches find from its first line on.
qint64 writeLargeMeeting(const QString& folder, int megabytes, QRandomGenerator& random) {
    const QStringList vocabulary = makeVocabulary(random, 3000, 3, 10);
    QByteArray content = "---\ntype: fleeting\nsource_file: nuvra\ntitle: All-day workshop\n---\n\n"
                         "## Transcript\n\n";
    const qint64 target = qint64(megabytes) * 1048576;
    content.reserve(target + 4096);
    for (int line = 0; content.size() < target; ++line)
        content.append(QStringLiteral("[%1:%2] %3: %4\n")
                           .arg(line / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(line % 60, 2, 10, QLatin1Char('0'))
                           .arg(line % 3 == 0 ? QStringLiteral("Speaker 2") : QStringLiteral("You"),
                                sentence(random, vocabulary))
                           .toUtf8());
    const QDateTime start(QDate(2026, 12, 1), QTime(12, 0));
    QFile file(folder + u'/' + MeetingFileName{start, CaptureMode::call, 1}.toString());
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return -1;
    return content.size();
}

// A file of `megabytes` MB of zeros, sparse, named as the newest meeting.
bool writeOversizedFile(const QString& folder, int megabytes) {
    const QDateTime start(QDate(2026, 12, 2), QTime(9, 0));
    QFile file(folder + u'/' + MeetingFileName{start, CaptureMode::call, 1}.toString());
    return file.open(QIODevice::WriteOnly) && file.resize(qint64(megabytes) * 1048576);
}

QCoro::Task<int> runBench(int files, int largeMB, int oversizedMB) {
    QTemporaryDir folder;
    QRandomGenerator random(20261213);
    std::printf("Writing %d meeting files...\n", files);
    qint64 bytes = writeFolder(folder.path(), files, random);
    if (bytes >= 0 && largeMB > 0) {
        std::printf("Writing one meeting of %d MB...\n", largeMB);
        const qint64 large = writeLargeMeeting(folder.path(), largeMB, random);
        bytes = large < 0 ? -1 : bytes + large;
        ++files;
    }
    if (bytes >= 0 && oversizedMB > 0) {
        std::printf("Adding a sparse file of %d MB...\n", oversizedMB);
        if (!writeOversizedFile(folder.path(), oversizedMB))
            bytes = -1;
    }
    if (bytes < 0) {
        std::fprintf(stderr, "Could not write the meetings folder\n");
        co_return 1;
    }
    std::printf("  %.1f MB of meeting files, %.1f KB each on average\n", bytes / 1048576.0,
                bytes / 1024.0 / files);

    MeetingSearchService service;
    StallMeter stalls;
    const QUrl url = QUrl::fromLocalFile(folder.path());

    // Scan: the first is cold for the service, the page cache holds the files; a rescan replaces the cache.
    const double residentBefore = residentMB();
    stalls.start();
    QElapsedTimer timer;
    timer.start();
    QCoro::Task<> scanning = service.buildIndex(url);
    co_await scanning;
    const double scanMs = timer.nsecsElapsed() / 1e6;
    const double scanStall = stalls.longestMs();
    const double residentAfter = residentMB();
    QCoro::Task<MeetingSearchService::CacheSize> measuring = service.cacheSize();
    const MeetingSearchService::CacheSize cache = co_await measuring;
    timer.restart();
    QCoro::Task<> rescanning = service.buildIndex(url);
    co_await rescanning;
    const double rescanMs = timer.nsecsElapsed() / 1e6;
    std::printf("Scan of %lld files: %.0f ms (a rescan %.0f ms); the cache holds %.1f MB of text "
                "(the lower-cased text and what gives back its capitals); resident memory %.0f MB before, "
                "%.0f MB after\n",
                static_cast<long long>(cache.files), scanMs, rescanMs, cache.bytes / 1048576.0,
                residentBefore, residentAfter);
    std::printf("  main thread's longest stall during the scan: %.1f ms\n", scanStall);

    // A word typed letter by letter, each search awaited before the next letter.
    stalls.start();
    const QString word = QStringLiteral("customer");
    QList<double> keystrokes;
    std::printf("Searches while \"%s\" is typed:", qPrintable(word));
    for (qsizetype length = 1; length <= word.size(); ++length) {
        timer.restart();
        QCoro::Task<std::optional<QList<MeetingResult>>> searching = service.search(word.left(length));
        const std::optional<QList<MeetingResult>> results = co_await searching;
        keystrokes.append(timer.nsecsElapsed() / 1e6);
        std::printf(" %.1f", keystrokes.last());
        if (!results)
            std::printf("(overtaken!)");
    }
    std::printf(" ms\n  median %.1f ms, longest %.1f ms; main thread's longest stall %.1f ms\n",
                median(keystrokes), *std::max_element(keystrokes.cbegin(), keystrokes.cend()),
                stalls.longestMs());

    // A burst: ten keystrokes faster than the service answers; only the newest one's answer is applied.
    stalls.start();
    int applied = 0;
    int dropped = 0;
    int pending = 0;
    timer.restart();
    const QString burst = QStringLiteral("the budget");
    for (qsizetype length = 1; length <= burst.size(); ++length) {
        ++pending;
        [](MeetingSearchService& service, QString query, int& applied, int& dropped,
           int& pending) -> QCoro::Task<> {
            QCoro::Task<std::optional<QList<MeetingResult>>> searching = service.search(query);
            const std::optional<QList<MeetingResult>> results = co_await searching;
            ++(results ? applied : dropped);
            --pending;
        }(service, burst.left(length), applied, dropped, pending);
    }
    while (pending > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf(
        "A burst of %lld keystrokes: %d answer applied, %d superseded, the last answer after %.1f ms; "
        "main thread's longest stall %.1f ms\n",
        static_cast<long long>(burst.size()), applied, dropped, timer.nsecsElapsed() / 1e6,
        stalls.longestMs());
    std::printf("Peak resident memory of the run: %.0f MB, %.1f times the folder's %.1f MB\n",
                peakResidentMB(), peakResidentMB() / (bytes / 1048576.0), bytes / 1048576.0);
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*=false"));
    int files = 5000;
    int largeMB = 0;
    int oversizedMB = 0;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        if (arguments[index] == QLatin1String("--large") && index + 1 < arguments.size())
            largeMB = std::max(0, arguments[++index].toInt());
        else if (arguments[index] == QLatin1String("--oversized") && index + 1 < arguments.size())
            oversizedMB = std::max(0, arguments[++index].toInt());
        else
            files = std::max(1, arguments[index].toInt());
    }
    return QCoro::waitFor(runBench(files, largeMB, oversizedMB));
}
