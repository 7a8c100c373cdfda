// The transcript as an item model: one row per utterance, changed one row at a time.
#include "PanelRig.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/SessionEdit.h"
#include "panels/UtteranceListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;

class UtteranceListModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheTranscriptRowByRow() {
        test::PanelRig rig;
        SessionManager& manager = *rig.sessionManager;
        UtteranceListModel model(manager);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        Utterance first{QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Let's"), 2.0};
        Utterance second{QUuid::createUuid(), QStringLiteral("Speaker 2"), QStringLiteral("Budget"), 3725.4};
        SessionManagerTestSeam::upsertUtterance(manager, first);
        SessionManagerTestSeam::upsertUtterance(manager, second);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 1);
        QCOMPARE(model.index(1).data(UtteranceListModel::TimestampTextRole).toString(),
                 QStringLiteral("62:05"));

        // A partial result grows one utterance: that one row changes, nothing else.
        changed.clear();
        first.text = QStringLiteral("Let's begin");
        SessionManagerTestSeam::upsertUtterance(manager, first);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Let's begin"));

        // A user's correction goes the same way; a rename changes the display names only.
        changed.clear();
        manager.editSession(manager.session().id,
                            SessionEdits::SetUtteranceText{second.id, QStringLiteral("Budget first.")});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        manager.editSession(manager.session().id,
                            SessionEdits::RenameSpeaker{QStringLiteral("Speaker 2"), QStringLiteral("Dana")});
        QCOMPARE(model.index(1).data(UtteranceListModel::DisplaySpeakerRole).toString(),
                 QStringLiteral("Dana"));
        QCOMPARE(model.index(1).data(UtteranceListModel::SpeakerRole).toString(),
                 QStringLiteral("Speaker 2"));
        QCOMPARE(resets.count(), 0);

        // Another meeting starts the list afresh.
        MeetingSession other;
        other.utterances.append({QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Hi"), 0.5});
        SessionManagerTestSeam::setSession(manager, other);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Hi"));
    }

    void aPartialResultInALongMeetingTouchesOneRow() {
        test::PanelRig rig;
        SessionManager& manager = *rig.sessionManager;
        MeetingSession long_;
        for (int i = 0; i < 5000; ++i)
            long_.utterances.append(
                {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("word"), i * 2.0});
        SessionManagerTestSeam::setSession(manager, long_);
        UtteranceListModel model(manager);
        QCOMPARE(model.rowCount(), 5000);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        Utterance last = manager.session().utterances.last();
        for (int update = 0; update < 20; ++update) {
            last.text += QStringLiteral(" more");
            SessionManagerTestSeam::upsertUtterance(manager, last);
        }
        QCOMPARE(changed.count(), 20);
        for (const auto& signal : changed)
            QCOMPARE(signal.at(0).toModelIndex().row(), 4999);
        QCOMPARE(resets.count(), 0);
    }
};

NUVRA_TEST(UtteranceListModelTest)
#include "UtteranceListModelTest.moc"
