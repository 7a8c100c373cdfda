// Times the transcript panel of the live split on a long meeting: 5,000 utterances (about three
// hours of talk) taking 10,000 results from the recognizer, as the transcript loop hands them to
// the session manager. Nearly all of them grow the newest utterance by a word; every twentieth
// starts a new one, as the recognizer's commits do. It reports what opening the panel over the
// meeting and widening it hold the main thread (at once, and in the steps that measure the rows out
// of sight), the main thread's time per result
// (the session's change, the list's update and its repaint), whether any model was reset, how many
// rows each repaint drew, and the memory the panel holds. Run it from a release build:
//
//     cmake --preset release-tests -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release-tests
//     --target transcript_panel_bench && QT_QPA_PLATFORM=offscreen
//     build/release-tests/bench/transcript_panel_bench

#include "LiveMeeting.h"
#include "ProcessMemory.h"
#include "SessionManagerTestSeam.h"
#include "SessionRig.h"
#include "StallMeter.h"

#include "core/SecretServiceKeychain.h"
#include "panels/TranscriptFilterModel.h"
#include "panels/TranscriptListView.h"
#include "panels/TranscriptPanel.h"
#include "panels/UtteranceListModel.h"
#include "ui/StyleKit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

constexpr int meetingLength = 5000;
constexpr int results = 10000;
constexpr int wordsPerUtterance = 20;

// Counts the list's repaints and the rows each one drew.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(TranscriptListView* list)
        : m_list(list) {
        list->viewport()->installEventFilter(this);
    }
    int paints = 0;
    int oneRowPaints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        const QRegion region = static_cast<QPaintEvent*>(event)->region();
        int rows = 0;
        for (QModelIndex index = m_list->indexAt(QPoint(1, 1)); index.isValid();
             index = m_list->indexBelow(index)) {
            const QRect rect = m_list->visualRect(index);
            if (rect.top() > m_list->viewport()->height())
                break;
            rows += region.intersects(rect) ? 1 : 0;
        }
        ++paints;
        oneRowPaints += rows == 1 ? 1 : 0;
        return false;
    }

private:
    TranscriptListView* m_list;
};

struct Times {
    QList<double> ms;
    double median() {
        std::sort(ms.begin(), ms.end());
        return ms.isEmpty() ? 0 : ms.at(ms.size() / 2);
    }
    double longest() const { return ms.isEmpty() ? 0 : *std::max_element(ms.cbegin(), ms.cend()); }
    // After median(), which sorts.
    double percentile99() const { return ms.isEmpty() ? 0 : ms.at(qsizetype(ms.size() * 0.99)); }
};

// The main thread's own running time, without the time a loaded machine kept it waiting for a core.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The stalls while the list measures its rows in steps, until the steps are done (a second of
// quiet main thread after them), and whether the list then shows its end with the newest row whole.
struct Settled {
    double longestStallMs = 0;
    double longestBusyMs = 0;
    bool newestWhole = false;
};

Settled settle(TranscriptListView* list) {
    StallMeter meter;
    meter.start();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Settled settled;
    settled.longestStallMs = meter.stop();
    settled.longestBusyMs = meter.longestBusyMs();
    const QAbstractItemModel* model = list->model();
    const QRect newest = list->visualRect(model->index(model->rowCount() - 1, 0));
    const QScrollBar* bar = list->verticalScrollBar();
    settled.newestWhole =
        bar->value() == bar->maximum() && newest.top() >= 0 && newest.bottom() < list->viewport()->height();
    return settled;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*=false"));
    const MeetingSession meeting = liveMeeting(meetingLength, [](int i) {
        return QStringLiteral("We should look at the figures for the next quarter again, %1.").arg(i);
    });
    SessionRig rig(std::make_shared<SecretServiceKeychain>());
    SessionManager& manager = rig.manager;
    SessionManagerTestSeam::setSession(manager, meeting);
    SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::recording);
    const double before = residentMB();

    // The panel opens inside the main window, which is up and has drawn text in the application's
    // type styles (its fonts loaded, its backing store made) by the time a meeting starts.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    {
        auto* before = new QWidget(&window);
        auto* column = new QVBoxLayout(before);
        for (const TextStyle style :
             {TextStyle::largeTitle, TextStyle::headline, TextStyle::body, TextStyle::caption}) {
            auto* label = new QLabel(QStringLiteral("Upcoming meetings 10:30"), before);
            label->setFont(StyleKit::font(style, rig.settings.dynamicTypeSize()));
            column->addWidget(label);
        }
        auto* field = new QLineEdit(QStringLiteral("Search"), before);
        field->setFont(StyleKit::font(TextStyle::body, rig.settings.dynamicTypeSize()));
        column->addWidget(field);
        layout->addWidget(before);
        window.resize(420, 700);
        window.show();
        while (!window.windowHandle() || !window.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        delete before;
        QCoreApplication::processEvents();
    }

    // What holds the window at once (the panel made, shown and painted), then the longest stall
    // while the rows out of sight are measured in steps.
    QElapsedTimer opening;
    opening.start();
    const double openCpuBefore = threadCpuMs();
    auto* panel = new TranscriptPanel(manager, rig.settings, &window);
    layout->addWidget(panel);
    // Until the panel is on screen; the steps that measure the rows out of sight are later turns of
    // the event loop, where the window answers between them.
    QCoreApplication::sendPostedEvents();
    window.repaint();
    const double openMs = opening.nsecsElapsed() / 1e6;
    const double openCpuMs = threadCpuMs() - openCpuBefore;
    const Settled opened = settle(panel->list());
    const double shown = residentMB();

    // A wider window: every row wraps anew.
    QElapsedTimer widening;
    widening.start();
    const double widenCpuBefore = threadCpuMs();
    window.resize(560, 700);
    QCoreApplication::sendPostedEvents();
    window.repaint();
    const double widenMs = widening.nsecsElapsed() / 1e6;
    const double widenCpuMs = threadCpuMs() - widenCpuBefore;
    const Settled widened = settle(panel->list());

    int resets = 0;
    int layoutChanges = 0;
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(panel->utterances()), panel->list()->model()}) {
        QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [&layoutChanges] { ++layoutChanges; });
    }
    PaintCounter painted(panel->list());

    Times partials;
    Times arrivals;
    Utterance current = liveUtterance(meetingLength, QStringLiteral("so"));
    int partialPaints = 0;
    int partialOneRow = 0;
    for (int step = 0; step < results; ++step) {
        const bool arrives = step % wordsPerUtterance == 0;
        if (arrives)
            current = liveUtterance(meetingLength + step, QStringLiteral("so"));
        else
            current.text += QStringLiteral(" word");
        const int paintsBefore = painted.paints;
        const int oneRowBefore = painted.oneRowPaints;
        QElapsedTimer timer;
        timer.start();
        SessionManagerTestSeam::upsertUtterance(manager, current);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        (arrives ? arrivals : partials).ms.append(timer.nsecsElapsed() / 1e6);
        if (!arrives) {
            partialPaints += painted.paints - paintsBefore;
            partialOneRow += painted.oneRowPaints - oneRowBefore;
        } else {
            // The list's short scroll to the new utterance ends before the recognizer's next words,
            // which come a few times a second.
            // The scroll's steps stop short of the bottom until its last one.
            const QScrollBar* bar = panel->list()->verticalScrollBar();
            while (bar->value() < bar->maximum())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            QCoreApplication::processEvents();
        }
    }

    std::printf("transcript panel, %d utterances taking %d results (%lld partial, %lld new utterances)\n",
                meetingLength, results, qlonglong(partials.ms.size()), qlonglong(arrivals.ms.size()));
    std::printf("  opening the panel over the meeting: %.1f ms at once (%.1f ms of it the main thread's own "
                "work); then, while the rows out of sight are "
                "measured in steps, longest stall %.1f ms (%.1f ms of it the main thread's own work); the "
                "newest row whole at the end: %s\n",
                openMs, openCpuMs, opened.longestStallMs, opened.longestBusyMs,
                opened.newestWhole ? "yes" : "no");
    std::printf("  widening the panel from 420 to 560: %.1f ms at once (%.1f ms its own work); then longest "
                "stall %.1f ms (%.1f ms "
                "its own work); the newest row whole at the end: %s\n",
                widenMs, widenCpuMs, widened.longestStallMs, widened.longestBusyMs,
                widened.newestWhole ? "yes" : "no");
    const double partialMedian = partials.median();
    std::printf("  a partial result: median %.3f ms, 99th percentile %.3f ms, longest %.3f ms\n",
                partialMedian, partials.percentile99(), partials.longest());
    const double arrivalMedian = arrivals.median();
    std::printf("  a new utterance: median %.3f ms, 99th percentile %.3f ms, longest %.3f ms\n",
                arrivalMedian, arrivals.percentile99(), arrivals.longest());
    std::printf("  model resets %d, layout changes %d\n", resets, layoutChanges);
    std::printf("  partial results repainted the list %d times, %d of them one row only (the others: the row "
                "took a new line)\n",
                partialPaints, partialOneRow);
    std::printf("  resident memory: %.1f MB with the meeting, %.1f MB with the panel shown (+%.1f), %.1f MB "
                "at the end (%lld utterances)\n",
                before, shown, shown - before, residentMB(), qlonglong(manager.session().utterances.size()));
    return 0;
}
