// Times the live transcript on a long meeting: 5,000 utterances of varied length (about three hours
// of talk). First what a user meets who opens a window over the meeting: the compact window, made as
// the application makes it and opened through the window directory, and the transcript panel in a
// window of its own, each from its creation to its first painted frame and on until its rows out of
// sight are measured; then the same windows made wider and narrower, up to a maximised one. Each
// reports the main thread's longest stall (and how much of it was the thread's own work, the rest a
// loaded machine's wait for a core), and whether the newest utterance ends whole at the bottom.
// Then the panel takes 10,000 results from the recognizer, as the transcript loop hands them to the
// session manager: nearly all of them grow the newest utterance by a word; every twentieth starts a
// new one, as the recognizer's commits do. It reports the main thread's time per result (the
// session's change, the list's update and its repaint), whether any model was reset, how many rows
// each repaint drew, and the memory the panel holds. Run it from a release build, in the test
// session (its X server):
//
//     cmake --preset release-tests -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release-tests
//     --target transcript_panel_bench && tests/session/run build/release-tests/bench/transcript_panel_bench

#include "LiveMeeting.h"
#include "ProcessMemory.h"
#include "SessionManagerTestSeam.h"
#include "SessionRig.h"
#include "StallMeter.h"

#include "Spin.h"
#include "Vocabulary.h"

#include "core/SecretServiceKeychain.h"
#include "panels/CompactView.h"
#include "panels/TranscriptListView.h"
#include "panels/TranscriptPanel.h"
#include "panels/UtteranceListModel.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/StyleKit.h"
#include "ui/WindowDirectory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>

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

// Made-up talk of the lengths people speak in: 4 to 40 words, about 20 on average, some longer.
QString talk(QRandomGenerator& random, const QStringList& words) {
    const int length = random.bounded(4, 41);
    QStringList said;
    for (int word = 0; word < length; ++word)
        said.append(words.at(random.bounded(qsizetype(words.size()))));
    QString text = said.join(QLatin1Char(' ')) + QLatin1Char('.');
    text[0] = text[0].toUpper();
    return text;
}

// What a window's opening or new width held: the longest stall from the moment it began until the
// rows out of sight were measured (the list's range still for a second), how much of that the main
// thread ran itself, when its list's first frame was painted, and whether the list then shows its
// end with the newest row whole and measured.
struct Held {
    double firstFrameMs = -1;
    double longestStallMs = 0;
    double longestBusyMs = 0;
    double settledMs = 0;
    bool newestWhole = false;
};

bool newestWhole(const QTreeView* list) {
    const QAbstractItemModel* model = list->model();
    if (!model || model->rowCount() == 0)
        return false;
    const QModelIndex last = model->index(model->rowCount() - 1, 0);
    const QRect newest = list->visualRect(last);
    const QScrollBar* bar = list->verticalScrollBar();
    const int measured = list->itemDelegateForIndex(last)->sizeHint(QStyleOptionViewItem(), last).height();
    return bar->value() == bar->maximum() && newest.height() == measured && newest.top() >= 0 &&
           newest.bottom() < list->viewport()->height();
}

// Notes the first paint of a list after it is armed.
class FirstFrame : public QObject {
public:
    void arm(QWidget* viewport, const QElapsedTimer* since) {
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        m_viewport = viewport;
        m_since = since;
        m_ms = -1;
        viewport->installEventFilter(this);
    }
    double ms() const { return m_ms; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_ms < 0)
            m_ms = m_since->nsecsElapsed() / 1e6;
        return false;
    }

private:
    QPointer<QWidget> m_viewport;
    const QElapsedTimer* m_since = nullptr;
    double m_ms = -1;
};

// Runs `act` on a turn of the event loop, as a click or a window manager's resize would, with the
// stall meter watching, and goes on until the list it gives has painted and its scroll range has
// not moved for a second (its rows measured), at most 20 s.
Held hold(const std::function<QTreeView*()>& act) {
    StallMeter meter;
    FirstFrame frame;
    QElapsedTimer since;
    QPointer<QTreeView> list;
    meter.start();
    QTimer::singleShot(20, [&] {
        since.start();
        list = act();
        frame.arm(list->viewport(), &since);
    });
    while (!list)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QElapsedTimer still;
    still.start();
    int range = -1;
    while (since.elapsed() < 20000 && (frame.ms() < 0 || still.elapsed() < 1000)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (const int now = list->verticalScrollBar()->maximum(); now != range) {
            range = now;
            still.restart();
        }
    }
    Held held;
    held.longestStallMs = meter.stop();
    held.longestBusyMs = meter.longestBusyMs();
    held.firstFrameMs = frame.ms();
    held.settledMs = since.elapsed() - still.elapsed();
    held.newestWhole = newestWhole(list);
    return held;
}

void report(const char* what, const Held& held) {
    std::printf("  %s: first frame after %.0f ms; longest stall %.1f ms (%.1f ms of it the main thread's own "
                "work), rows measured %.0f ms after the start; the newest row whole at the end: %s\n",
                what, held.firstFrameMs, held.longestStallMs, held.longestBusyMs, held.settledMs,
                held.newestWhole ? "yes" : "no");
}

// A window's new width, as a window manager gives it: the list's longest stall until its rows are
// measured at that width.
void resizeAndReport(QWidget* window, QTreeView* list, const QSize& size, const char* what) {
    const Held held = hold([&]() -> QTreeView* {
        window->resize(size);
        return list;
    });
    std::printf(
        "    %s (%dx%d, list %d wide): longest stall %.1f ms (%.1f ms its own work), the newest row whole: "
        "%s\n",
        what, size.width(), size.height(), list->viewport()->width(), held.longestStallMs, held.longestBusyMs,
        held.newestWhole ? "yes" : "no");
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*=false"));
    QRandomGenerator random(43);
    const QStringList words = makeVocabulary(random, 3000, 2, 9);
    const MeetingSession meeting = liveMeeting(meetingLength, [&](int) { return talk(random, words); });
    qsizetype characters = 0;
    for (const Utterance& utterance : meeting.utterances)
        characters += utterance.text.size();
    SessionRig rig(std::make_shared<SecretServiceKeychain>());
    SessionManager& manager = rig.manager;
    MeetingSession begun = liveMeeting(1, [&](int) { return talk(random, words); });
    SessionManagerTestSeam::setSession(manager, begun);
    SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::recording);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();

    std::printf("live transcript, %d utterances of %lld characters on average (4 to 40 words)\n",
                meetingLength, qlonglong(characters / meetingLength));
    {
        // The machine's own part of a stall.
        StallMeter idle;
        idle.start();
        spin(2000);
        std::printf("  idle main thread: longest stall %.1f ms\n", idle.stop());
    }

    // The main window is up, and has drawn text in the application's type styles (its fonts loaded),
    // by the time the user opens another window over the meeting. Its empty list shows what a new
    // size costs a window on this machine with no rows to measure.
    QWidget mainWindow;
    auto* emptyList = new QTreeView(&mainWindow);
    {
        auto* column = new QVBoxLayout(&mainWindow);
        column->addWidget(emptyList);
        for (const TextStyle style : {TextStyle::largeTitle, TextStyle::headline, TextStyle::body,
                                      TextStyle::callout, TextStyle::caption, TextStyle::monoCaption}) {
            auto* label = new QLabel(QStringLiteral("Upcoming meetings 10:30"), &mainWindow);
            label->setFont(StyleKit::font(style, rig.settings.dynamicTypeSize()));
            column->addWidget(label);
        }
        mainWindow.resize(900, 600);
        mainWindow.show();
        while (!mainWindow.windowHandle() || !mainWindow.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        spin(500);
    }
    std::printf("  a window's new size without rows to measure (a window with an empty list):\n");
    resizeAndReport(&mainWindow, emptyList, screen, "maximised");
    resizeAndReport(&mainWindow, emptyList, QSize(900, 600), "back");

    // The compact window opened late in the meeting: made afresh, as the application makes it, through
    // the window directory as the control bar's toggle and the menu open it. First over a meeting just
    // begun, for what the window itself takes.
    AppNotifications notifications;
    RecordingActions recording(manager, rig.settings, notifications);
    WindowDirectory windows;
    windows.setMaker(AppWindow::compact, [&]() -> QWidget* {
        auto* content = new CompactView(manager, rig.settings, recording, windows);
        auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Compact View"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content);
        layout->setSizeConstraint(QLayout::SetMinimumSize);
        window->adjustSize();
        return window;
    });
    const auto compactList = [&windows] {
        return windows.window(AppWindow::compact)->findChild<QTreeView*>(QStringLiteral("transcriptList"));
    };
    report("opening the compact window over a meeting just begun", hold([&] {
               windows.open(AppWindow::compact);
               return compactList();
           }));
    windows.close(AppWindow::compact);
    spin(500);
    SessionManagerTestSeam::setSession(manager, meeting);
    const double before = residentMB();
    report("opening the compact window over the meeting", hold([&] {
               windows.open(AppWindow::compact);
               return compactList();
           }));
    std::printf("  the compact window's new widths:\n");
    QWidget* compact = windows.window(AppWindow::compact);
    resizeAndReport(compact, compactList(), QSize(280, 400), "narrowest");
    resizeAndReport(compact, compactList(), QSize(560, 400), "wider");
    resizeAndReport(compact, compactList(), QSize(700, 700), "widest the view takes");
    resizeAndReport(compact, compactList(), screen, "maximised");
    resizeAndReport(compact, compactList(), QSize(420, 400), "back to its first size");
    windows.close(AppWindow::compact);
    spin(500);

    // The transcript panel made afresh over the meeting in a window of its own.
    QWidget* window = nullptr;
    TranscriptPanel* panel = nullptr;
    report("opening the transcript panel over the meeting in a new window", hold([&]() -> QTreeView* {
               window = new QWidget;
               auto* layout = new QVBoxLayout(window);
               layout->setContentsMargins(0, 0, 0, 0);
               panel = new TranscriptPanel(manager, rig.settings, window);
               layout->addWidget(panel);
               window->resize(400, 700);
               window->show();
               return panel->list();
           }));
    const double shown = residentMB();
    std::printf("  the panel's new widths:\n");
    resizeAndReport(window, panel->list(), QSize(300, 700), "narrowest in the live split");
    resizeAndReport(window, panel->list(), QSize(560, 700), "wider");
    resizeAndReport(window, panel->list(), screen, "maximised");
    resizeAndReport(window, panel->list(), QSize(400, 700), "back to the widest in the live split");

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

    std::printf("the panel taking %d results (%lld partial, %lld new utterances)\n", results,
                qlonglong(partials.ms.size()), qlonglong(arrivals.ms.size()));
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
    delete window;
    return 0;
}
