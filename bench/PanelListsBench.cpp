// Times the live panels' lists on a long meeting: a transcript of 5,000 utterances (about three
// hours of talk) and 600 suggestions, shown in the compact window's list views. It measures what the
// recognizer and the user cause several times a second: a partial result that grows the last
// utterance, and archiving or restoring one suggestion. Run it from a release build:
//
//     cmake --preset release -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release --target
//     panel_lists_bench && QT_QPA_PLATFORM=offscreen build/release/bench/panel_lists_bench
//
// Figures are medians in milliseconds, each including the views' repaint of the change.

#include "LiveMeeting.h"
#include "SessionRig.h"
#include "Timing.h"

#include "core/SecretServiceKeychain.h"
#include "engine/SessionEdit.h"
#include "panels/CompactSuggestionDelegate.h"
#include "panels/CompactTranscriptDelegate.h"
#include "panels/SuggestionListModel.h"
#include "panels/UtteranceListModel.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTreeView>

#include <cstdio>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

// Three hours of talk and 600 suggestions.
MeetingSession longMeeting() {
    MeetingSession meeting = liveMeeting(5000, [](int) {
        return QStringLiteral("We should look at the figures for the next quarter again.");
    });
    for (int i = 0; i < 600; ++i)
        meeting.suggestions.append(Suggestion::create(
            SuggestionCategory(i % 3), QStringLiteral("Ask who owns the budget line %1.").arg(i), 0.8));
    return meeting;
}

// A list view as the compact window shows its lists: no header, no tree decoration.
void setUpList(QTreeView& view, QAbstractItemModel& model) {
    view.setHeaderHidden(true);
    view.setRootIsDecorated(false);
    view.setIndentation(0);
    view.setModel(&model);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*=false"));
    SessionRig rig(std::make_shared<SecretServiceKeychain>());
    SessionManager& manager = rig.manager;
    manager.recoverSession(longMeeting());

    UtteranceListModel utterances(manager);
    QTreeView transcript;
    setUpList(transcript, utterances);
    transcript.setItemDelegate(new CompactTranscriptDelegate(rig.settings, &transcript));
    transcript.resize(420, 200);
    transcript.show();
    transcript.scrollToBottom();

    SuggestionListModel suggestions(manager);
    QTreeView list;
    setUpList(list, suggestions);
    list.setItemDelegate(new CompactSuggestionDelegate(rig.settings, &list));
    list.expandAll();
    list.resize(420, 200);
    list.show();
    QCoreApplication::processEvents();

    const QUuid lastId = manager.session().utterances.last().id;
    QString grown = manager.session().utterances.last().text;
    const double partial =
        timeSteps(200, [&](int) {
            grown += QStringLiteral(" more");
            manager.editSession(manager.session().id, SessionEdits::SetUtteranceText{lastId, grown});
        }).median;
    const double archive =
        timeSteps(200, [&](int run) {
            const QUuid id = manager.session().suggestions.at(300).id;
            manager.editSession(manager.session().id, SessionEdits::ArchiveSuggestion{id, run % 2 == 0});
        }).median;
    std::printf("transcript of %d utterances: a partial result %.3f ms\n", int(utterances.rowCount()),
                partial);
    std::printf("%d suggestions: archiving or restoring one %.3f ms\n",
                int(manager.session().suggestions.size()), archive);
    return 0;
}
