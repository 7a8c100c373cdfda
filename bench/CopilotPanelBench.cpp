// Times the copilot panel on a long meeting with 500 suggestion cards, all in its window: one pass of
// the shared one-second ticker (the cards' ages, painted for the rows in sight only), a new
// suggestion's arrival, and "Archive All" over a section of 200 cards (one change of the session).
// Also the memory the panel adds. Run it from a release build, in the test session or offscreen:
//
//     cmake --preset release-tests -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release-tests
//     --target copilot_panel_bench && QT_QPA_PLATFORM=offscreen build/release-tests/bench/copilot_panel_bench
//
// Figures are medians and longest in milliseconds, each including the panel's repaint.

#include "ProcessMemory.h"
#include "SessionManagerTestSeam.h"
#include "SessionRig.h"
#include "Timing.h"

#include "core/SecretServiceKeychain.h"
#include "engine/SessionEdit.h"
#include "panels/CopilotPanel.h"
#include "panels/PanelTicker.h"
#include "panels/SuggestionListModel.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTreeView>

#include <cstdio>

using namespace nuvra;
using namespace nuvra::bench;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*=false"));
    SessionRig rig(std::make_shared<SecretServiceKeychain>());
    rig.settings.setLiveChatEnabled(true);
    SessionManager& manager = rig.manager;

    // 500 cards: a question section of 200, facts and connections of 150 each, over three hours.
    MeetingSession meeting;
    meeting.startTime = Date::now().addingSeconds(-3 * 3600);
    for (int i = 0; i < 500; ++i) {
        const auto category = i < 200 ? SuggestionCategory::question
                                      : (i % 2 ? SuggestionCategory::fact : SuggestionCategory::connection);
        meeting.suggestions.append(Suggestion::create(
            category,
            QStringLiteral("Ask who owns budget line %1 and whether the review in June still stands.").arg(i),
            0.4 + (i % 6) / 10.0, i % 4 ? QStringLiteral("the budget line") : QString()));
    }
    SessionManagerTestSeam::setSession(manager, meeting);
    SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::recording);
    QCoreApplication::processEvents();

    const double before = residentMB();
    auto* panel = new CopilotPanel(manager, manager.liveChat(), rig.settings);
    panel->resize(480, 900);
    panel->show();
    QCoreApplication::processEvents();
    const double after = residentMB();

    PanelTicker& ticker = PanelTicker::of(manager);
    const Timing tick = timeSteps(200, [&](int) { Q_EMIT ticker.tick(); });

    const Timing arrival = timeSteps(100, [&](int run) {
        SessionManagerTestSeam::appendSuggestions(
            manager,
            {Suggestion::create(SuggestionCategory::fact,
                                QStringLiteral("A new fact number %1 about the budget.").arg(run), 0.7)});
    });

    QList<QUuid> questions;
    for (const Suggestion& suggestion : manager.session().suggestions) {
        if (suggestion.category == SuggestionCategory::question)
            questions.append(suggestion.id);
    }
    const Timing archiveAll = timeSteps(
        30, [&](int) { panel->setArchived(SuggestionCategory::question); },
        [&](int) {
            manager.editSession(manager.session().id, SessionEdits::ArchiveSuggestions{questions, false});
        });

    std::printf("copilot panel, 500 cards, %d after the arrivals (%d questions):\n",
                int(manager.session().suggestions.size()), int(questions.size()));
    std::printf("  one ticker pass: median %.3f ms, longest %.3f ms\n", tick.median, tick.longest);
    std::printf("  a new suggestion arriving: median %.3f ms, longest %.3f ms\n", arrival.median,
                arrival.longest);
    std::printf("  Archive All over %d cards: median %.3f ms, longest %.3f ms\n", int(questions.size()),
                archiveAll.median, archiveAll.longest);
    std::printf("  resident memory: %.1f MB before the panel, %.1f MB with it (+%.1f MB)\n", before, after,
                after - before);
    delete panel;
    SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::idle);
    return 0;
}
