// Times the live panels' lists on a long meeting: a transcript of 5,000 utterances (about three
// hours of talk) and 600 suggestions, shown in the compact window's list views. It measures what the
// recognizer and the user cause several times a second: a partial result that grows the last
// utterance, and archiving or restoring one suggestion. Run it from a release build:
//
//     cmake --preset release -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release --target
//     panel_lists_bench && QT_QPA_PLATFORM=offscreen build/release/bench/panel_lists_bench
//
// Figures are medians in milliseconds, each including the views' repaint of the change.

#include "core/AppSettings.h"
#include "core/SecretServiceKeychain.h"
#include "core/UserDefaults.h"
#include "engine/SessionEdit.h"
#include "engine/SessionManager.h"
#include "panels/CompactSuggestionDelegate.h"
#include "panels/CompactTranscriptDelegate.h"
#include "panels/SuggestionListModel.h"
#include "panels/UtteranceListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace nuvra;

namespace {

double medianMs(int runs, const std::function<void(int)>& step) {
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        step(run);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*=false"));
    QTemporaryDir folder;
    const UserDefaults defaults(folder.filePath(QStringLiteral("preferences.json")));
    AppSettings settings(defaults, std::make_shared<SecretServiceKeychain>());
    SessionManager::Environment environment;
    environment.defaults = defaults;
    environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    environment.temporaryFolder = folder.path();
    SessionManager manager(environment);

    MeetingSession meeting;
    meeting.startTime = Date::now().addingSeconds(-3 * 3600);
    for (int i = 0; i < 5000; ++i)
        meeting.utterances.append(
            {QUuid::createUuid(), i % 3 ? QStringLiteral("Speaker 2") : QStringLiteral("You"),
             QStringLiteral("We should look at the figures for the next quarter again."), i * 2.1});
    for (int i = 0; i < 600; ++i)
        meeting.suggestions.append(Suggestion::create(
            SuggestionCategory(i % 3), QStringLiteral("Ask who owns the budget line %1.").arg(i), 0.8));
    manager.recoverSession(meeting);

    UtteranceListModel utterances(manager);
    QTreeView transcript;
    transcript.setHeaderHidden(true);
    transcript.setRootIsDecorated(false);
    transcript.setIndentation(0);
    transcript.setModel(&utterances);
    transcript.setItemDelegate(new CompactTranscriptDelegate(settings, &transcript));
    transcript.resize(420, 200);
    transcript.show();
    transcript.scrollToBottom();

    SuggestionListModel suggestions(manager);
    QTreeView list;
    list.setHeaderHidden(true);
    list.setRootIsDecorated(false);
    list.setIndentation(0);
    list.setModel(&suggestions);
    list.setItemDelegate(new CompactSuggestionDelegate(settings, &list));
    list.expandAll();
    list.resize(420, 200);
    list.show();
    QCoreApplication::processEvents();

    const QUuid lastId = manager.session().utterances.last().id;
    QString grown = manager.session().utterances.last().text;
    const double partial = medianMs(200, [&](int) {
        grown += QStringLiteral(" more");
        manager.editSession(manager.session().id, SessionEdits::SetUtteranceText{lastId, grown});
    });
    const double archive = medianMs(200, [&](int run) {
        const QUuid id = manager.session().suggestions.at(300).id;
        manager.editSession(manager.session().id, SessionEdits::ArchiveSuggestion{id, run % 2 == 0});
    });
    std::printf("transcript of %d utterances: a partial result %.3f ms\n", int(utterances.rowCount()),
                partial);
    std::printf("%d suggestions: archiving or restoring one %.3f ms\n",
                int(manager.session().suggestions.size()), archive);
    return 0;
}
