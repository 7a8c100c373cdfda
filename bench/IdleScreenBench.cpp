// The idle screen over a full day: how long it takes from entering the idle phase until the prepare
// row offers the next meeting, with 200 meetings in the coming day in the desktop's calendar store,
// and how long the main thread is held up meanwhile. Run it from a release build inside the test
// session, whose Evolution Data Server holds the calendar:
//
//     cmake --preset release-tests -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release-tests
//     --target idle_screen_bench && tests/session/run build/release-tests/bench/idle_screen_bench [-v]
//     [--runs N]
//
// Each run makes a new idle screen in a window that stays up, as the main window does at each
// return to idle, shows it and waits until its prepare row is up (its making is part of the time); every run
// reads the calendar afresh and schedules the 200 reminders. A stall is the time a 5 ms timer on the main
// thread fires late.
//
// Then the screen as it stays while nobody touches it: the processor time the whole process takes per
// second over --cpu-seconds (10 by default) with the screen shown, then with its window minimised and
// hidden, where nothing should draw.

#include "MemoryKeychain.h"
#include "SettingsScope.h"
#include "Spin.h"
#include "StallMeter.h"
#include "TestCalendar.h"

#include "app/MeetingReminders.h"
#include "core/AppSettings.h"
#include "core/KeychainHelper.h"
#include "engine/NotificationService.h"
#include "engine/Notifier.h"
#include "engine/SessionManager.h"
#include "meeting/PreMeetingView.h"
#include "services/CalendarService.h"
#include "services/UpcomingMeetings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <memory>
#include <sys/resource.h>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

constexpr int meetings = 200;

// Allows notifications and shows none: the reminders are scheduled as on a desktop that allows them.
class QuietNotifier final : public Notifier {
public:
    QCoro::Task<Result<bool>> requestAuthorization() override { co_return true; }
    void post(const NotificationContent&) override {}
};

QString vevent(int index, const QDateTime& start) {
    return QStringLiteral("BEGIN:VEVENT\r\nSUMMARY:Meeting %1\r\nDTSTART:%2\r\nDTEND:%3\r\nEND:VEVENT\r\n")
        .arg(index)
        .arg(nuvra::test::TestCalendar::utc(start), nuvra::test::TestCalendar::utc(start.addSecs(1500)));
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

double mainThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Which widgets paint, and how often, while nothing is touched.
class PaintCensus : public QObject {
public:
    QMap<QString, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::Timer)
            ++paints[QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char('/') +
                     watched->objectName() +
                     (event->type() == QEvent::Timer ? QStringLiteral(" timer") : QString())];
        return false;
    }
};

struct CpuShare {
    double process = 0; // seconds of processor time per second
    double mainThread = 0;
    long wakeups = 0; // voluntary context switches per second, the main thread's sleeps among them
};

// The event loop run for `seconds`, and what it cost meanwhile.
CpuShare measureCpu(int seconds) {
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    const double process = processSeconds();
    const double main = mainThreadSeconds();
    QElapsedTimer clock;
    clock.start();
    spin(seconds * 1000);
    const double wall = clock.nsecsElapsed() / 1e9;
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    return {(processSeconds() - process) / wall, (mainThreadSeconds() - main) / wall,
            long(double(after.ru_nvcsw - before.ru_nvcsw) / wall)};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*.info=false"));
    int runs = 10;
    const QStringList arguments = app.arguments();
    const bool verbose = arguments.contains(QStringLiteral("-v"));
    int cpuSeconds = 10;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--cpu-seconds"));
        at > 0 && at + 1 < arguments.size())
        cpuSeconds = std::max(1, arguments.at(at + 1).toInt());
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at > 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments.at(at + 1).toInt());

    QString error;
    auto calendar = nuvra::test::TestCalendar::createLocalCalendar(
        QStringLiteral("Bench ") + QUuid::createUuid().toString(QUuid::WithoutBraces), &error);
    if (!calendar) {
        std::fprintf(stderr, "No calendar store (run inside tests/session/run): %s\n", qPrintable(error));
        return 1;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int index = 0; index < meetings; ++index) {
        // Spread over the coming day, the first in ten minutes.
        const QDateTime start = now.addSecs(600 + qint64(index) * (23 * 3600) / meetings);
        if (calendar->addEvent(vevent(index, start), &error).isEmpty()) {
            std::fprintf(stderr, "Could not add a meeting: %s\n", qPrintable(error));
            return 1;
        }
    }

    nuvra::test::SettingsScope scope;
    AppSettings settings(scope.defaults(), std::make_shared<nuvra::test::MemoryKeychain>());
    settings.setCalendarEnabled(true);
    settings.setEnabledCalendarIDs({calendar->id()});
    SessionManager::Environment environment;
    environment.notifications = std::make_shared<NotificationService>(std::make_unique<QuietNotifier>());
    environment.defaults = scope.defaults();
    SessionManager manager(std::move(environment));
    QCoro::waitFor(manager.notifications().requestAuthorization());
    // The application's one read of the calendar and its reminders, which each idle screen shows.
    CalendarService calendarService;
    UpcomingMeetings upcoming(calendarService, settings);
    MeetingReminders reminders(upcoming, manager.notifications());

    QList<double> times;
    double longestStall = 0;
    double longestBusy = 0;
    QList<double> busies;
    double firstBusy = 0;
    double laterStall = 0;
    double laterBusy = 0;
    StallMeter meter;
    // What the machine itself adds: the same meter over the idle main thread for a second.
    meter.start();
    spin(1000);
    const double idleStall = meter.stop();
    // The main window stays on screen; the idle screen is made again inside it at each return to idle.
    QWidget window;
    auto* windowLayout = new QVBoxLayout(&window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    window.resize(850, 760);
    window.show();
    spin(300);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        if (qEnvironmentVariableIsSet("NUVRA_BENCH_TIMES")) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("  run %d starts at %.6f\n", run + 1, double(now.tv_sec) + now.tv_nsec / 1e9);
        }
        meter.start();
        clock.start();
        auto owned = std::make_unique<PreMeetingView>(manager, settings, upcoming, &window);
        PreMeetingView& view = *owned;
        QEventLoop loop;
        QObject::connect(&upcoming, &UpcomingMeetings::eventsApplied, &loop, &QEventLoop::quit);
        windowLayout->addWidget(&view);
        view.show();
        loop.exec();
        const double elapsed = clock.nsecsElapsed() / 1e6;
        const double stall = meter.stop();
        const double busy = meter.longestBusyMs();
        const auto* prepare = view.findChild<QPushButton*>(QStringLiteral("prepareButton"));
        if (!prepare || !prepare->isVisible() || upcoming.events().size() != meetings ||
            manager.notifications().pendingReminderIdentifiers().size() != meetings) {
            std::fprintf(stderr, "Run %d: the screen did not offer the %d meetings\n", run, meetings);
            return 1;
        }
        // The screen as it then stays: its background drifting, nothing read.
        double steady = 0;
        if (verbose) {
            meter.start();
            spin(1000);
            steady = meter.stop();
        }
        times.append(elapsed);
        if (run == 0)
            firstBusy = busy;
        longestStall = std::max(longestStall, stall);
        if (run > 0) {
            laterStall = std::max(laterStall, stall);
            laterBusy = std::max(laterBusy, busy);
        }
        longestBusy = std::max(longestBusy, busy);
        busies.append(busy);
        if (verbose)
            std::printf("  run %d: %.0f ms, longest stall %.1f ms (its own work %.1f ms); then shown for a "
                        "second: %.1f ms\n",
                        run + 1, elapsed, stall, busy, steady);
    }
    std::sort(times.begin(), times.end());
    std::printf("Idle screen, %d meetings in the coming day, %d runs:\n", meetings, runs);
    std::printf("  entering idle to the prepare row: median %.0f ms, slowest %.0f ms\n",
                times.at(times.size() / 2), times.last());
    std::printf("  longest main-thread stall meanwhile: %.1f ms (idle main thread over a second: %.1f ms)\n",
                longestStall, idleStall);
    std::printf(
        "  after the first run (the first in the process loads fonts and pictures): longest stall %.1f ms, "
        "its own work %.1f ms\n",
        laterStall, laterBusy);
    std::sort(busies.begin(), busies.end());
    // On a loaded machine a late timer also holds the time the thread waited for a core; the time it
    // ran between two ticks is the part the screen itself costs.
    std::printf(
        "  of which the main thread's own work: longest %.1f ms, the first run's %.1f ms, median %.1f ms\n",
        longestBusy, firstBusy, busies.at(busies.size() / 2));

    // The screen left on: one more made, as at the last return to idle, then nothing touched.
    auto resting = std::make_unique<PreMeetingView>(manager, settings, upcoming, &window);
    {
        QEventLoop loop;
        QObject::connect(&upcoming, &UpcomingMeetings::eventsApplied, &loop, &QEventLoop::quit);
        windowLayout->addWidget(resting.get());
        resting->show();
        loop.exec();
    }
    // The calendar's read and the reminders settle first.
    spin(3000);
    PaintCensus census;
    if (verbose)
        app.installEventFilter(&census);
    const CpuShare shown = measureCpu(cpuSeconds);
    app.removeEventFilter(&census);
    if (verbose)
        for (auto it = census.paints.cbegin(); it != census.paints.cend(); ++it)
            std::printf("  painted while shown: %s %d times\n", qPrintable(it.key()), it.value());
    window.showMinimized();
    spin(500);
    const CpuShare minimised = measureCpu(cpuSeconds);
    window.hide();
    spin(500);
    const CpuShare hidden = measureCpu(cpuSeconds);
    std::printf("Idle screen left on screen, %d s each:\n", cpuSeconds);
    auto line = [](const char* how, const CpuShare& share) {
        std::printf("  %s: %.1f %% of a core (main thread %.1f %%, it sleeps %ld times a second)\n", how,
                    100 * share.process, 100 * share.mainThread, share.wakeups);
    };
    line("shown", shown);
    line("minimised", minimised);
    line("hidden", hidden);
    return 0;
}
