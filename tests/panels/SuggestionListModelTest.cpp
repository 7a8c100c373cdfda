// The listed suggestions as an item model: section rows by category, suggestion rows beneath,
// following the session row by row.
#include "PanelRig.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/SessionEdit.h"
#include "panels/SuggestionListModel.h"
#include "ui/NuvraTheme.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using test::suggestionOf;

namespace {

// The model as "Question(2): b a | Fact(1): c".
QString shape(const SuggestionListModel& model) {
    QStringList sections;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex section = model.index(row, 0);
        QStringList texts;
        for (int child = 0; child < model.rowCount(section); ++child)
            texts.append(model.index(child, 0, section).data().toString());
        // The section's own text already carries its count, as in "Question (2)", so only the
        // colon is added here.
        sections.append(section.data().toString() + QStringLiteral(": ") + texts.join(QLatin1Char(' ')));
    }
    return sections.join(QStringLiteral(" | "));
}

// Archives a suggestion by its id in the manager's current session, or brings it back with false.
// The caller's own copy keeps the isArchived it had.
void archive(SessionManager& manager, const Suggestion& suggestion, bool archived = true) {
    manager.editSession(manager.session().id, SessionEdits::ArchiveSuggestion{suggestion.id, archived});
}

} // namespace

// Each test changes the session through the rig's manager and reads the result from the model. The
// rig is declared before the model, so the manager is still there when the model is destroyed.
class SuggestionListModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheSessionRowByRow() {
        test::PanelRig rig;
        SessionManager& manager = *rig.sessionManager;
        SuggestionListModel model(manager);
        // The tester checks the model's structure at its change signals and reports a breach as a
        // test failure, so it is attached before the first change.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies also start on the empty model, so their counts cover the whole run.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QCOMPARE(model.rowCount(), 0);

        const Suggestion a = suggestionOf(SuggestionCategory::question, QStringLiteral("a"));
        const Suggestion b = suggestionOf(SuggestionCategory::fact, QStringLiteral("b"));
        const Suggestion c = suggestionOf(SuggestionCategory::question, QStringLiteral("c"));
        SessionManagerTestSeam::appendSuggestions(manager, {a, b});
        QCOMPARE(shape(model), QStringLiteral("Question (1): a | Fact (1): b"));
        SessionManagerTestSeam::appendSuggestions(manager, {c});
        // The model starts with the active suggestions, newest first: c came after a and stands
        // above it.
        QCOMPARE(shape(model), QStringLiteral("Question (2): c a | Fact (1): b"));
        // Section rows are not counted: three suggestions under two sections.
        QCOMPARE(model.suggestionCount(), 3);
        // The new row went in as one row, under its section, at the top.
        QCOMPARE(inserted.last().at(0).toModelIndex(), model.sectionIndex(SuggestionCategory::question));
        // The arguments of rowsInserted are the parent, the first row and the last row.
        QCOMPARE(inserted.last().at(1).toInt(), 0);

        // Archiving the last fact takes its section away; the section comes back with a new fact.
        archive(manager, b);
        QCOMPARE(shape(model), QStringLiteral("Question (2): c a"));
        // An invalid parent marks a top-level row, so the last removal was the section itself and
        // not just the suggestion in it.
        QVERIFY(!removed.last().at(0).toModelIndex().isValid());
        archive(manager, a);
        QCOMPARE(shape(model), QStringLiteral("Question (1): c"));
        const Suggestion d = suggestionOf(SuggestionCategory::fact, QStringLiteral("d"));
        SessionManagerTestSeam::appendSuggestions(manager, {d});
        QCOMPARE(shape(model), QStringLiteral("Question (1): c | Fact (1): d"));
        // Brought back, a returns to its place by arrival, below c, and not to the top as a new
        // row would.
        archive(manager, a, false);
        QCOMPARE(shape(model), QStringLiteral("Question (2): c a | Fact (1): d"));
        // Every append, archiving and return so far came as row changes, which let a view keep its
        // selection and scroll position.
        QCOMPARE(resets.count(), 0);

        // The archived list and the order are the view's to choose; each lists anew.
        model.setShowArchived(true);
        QCOMPARE(shape(model), QStringLiteral("Fact (1): b"));
        archive(manager, d);
        QCOMPARE(shape(model), QStringLiteral("Fact (2): d b"));
        model.setNewestFirst(false);
        QCOMPARE(shape(model), QStringLiteral("Fact (2): b d"));
        model.setShowArchived(false);
        // The order chosen for the archived list still holds after switching back: a, the older
        // one, is first.
        QCOMPARE(shape(model), QStringLiteral("Question (2): a c"));

        // The same meeting put back whole is followed row by row; another meeting starts afresh.
        const int resetsBefore = int(resets.count());
        // The copy differs from the current session only in lacking its first suggestion, a. That
        // leaves b, c and d, and as b and d are archived, only c is listed.
        MeetingSession same = manager.session();
        same.suggestions.removeAt(0);
        SessionManagerTestSeam::setSession(manager, same);
        QCOMPARE(shape(model), QStringLiteral("Question (1): c"));
        QCOMPARE(resets.count(), resetsBefore);
        MeetingSession other;
        other.suggestions.append(suggestionOf(SuggestionCategory::connection, QStringLiteral("e")));
        SessionManagerTestSeam::setSession(manager, other);
        QCOMPARE(shape(model), QStringLiteral("Connection (1): e"));
        // Replacing the meeting costs exactly one reset, not one for each step.
        QCOMPARE(resets.count(), resetsBefore + 1);
    }

    // Reads each role from a section row and from the suggestion row beneath it. Both give the
    // category's symbol, while the id, tint, trigger context and time are read from the suggestion
    // row.
    void rowsCarryWhatTheirDelegatesDraw() {
        test::PanelRig rig;
        SessionManager& manager = *rig.sessionManager;
        SuggestionListModel model(manager);
        Suggestion fact = suggestionOf(SuggestionCategory::fact, QStringLiteral("The launch moved to May."));
        fact.triggerContext = QStringLiteral("launch");
        SessionManagerTestSeam::appendSuggestions(manager, {fact});

        const QModelIndex section = model.sectionIndex(SuggestionCategory::fact);
        QVERIFY(SuggestionListModel::isSection(section));
        QCOMPARE(section.data(SuggestionListModel::SymbolNameRole).toString(),
                 QStringLiteral("checkmark.seal.fill"));
        QCOMPARE(section.data(SuggestionListModel::CountRole).toInt(), 1);
        const QModelIndex row = model.index(0, 0, section);
        QVERIFY(!SuggestionListModel::isSection(row));
        QCOMPARE(row.data().toString(), fact.text);
        QCOMPARE(row.data(SuggestionListModel::SymbolNameRole).toString(),
                 QStringLiteral("checkmark.seal.fill"));
        QCOMPARE(row.data(SuggestionListModel::TintRole).value<QColor>(), NuvraTheme::green());
        QCOMPARE(row.data(SuggestionListModel::SuggestionIdRole).toUuid(), fact.id);
        QCOMPARE(row.data(SuggestionListModel::TriggerContextRole).toString(), QStringLiteral("launch"));
        // The time comes through the role as a plain number of seconds, so it is compared in that
        // form.
        QCOMPARE(row.data(SuggestionListModel::CreatedAtRole).toDouble(),
                 fact.createdAt.secondsSinceReference());
        QCOMPARE(model.suggestion(row)->id, fact.id);
        // A section stands for no single suggestion, so the lookup gives null for it; callers must
        // test the result before using it.
        QVERIFY(!model.suggestion(section));
        // The parent found from the row must equal the index that sectionIndex gave, or a view
        // could not walk back up the tree.
        QCOMPARE(model.parent(row), section);
    }
};

NUVRA_TEST(SuggestionListModelTest)
#include "SuggestionListModelTest.moc"
