// A user's edits of the meeting on screen: each one change of the session it names, announced by
// the signal of what changed, and dropped when that meeting is no longer the current one.
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/SpeechRecognizer.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace nuvra;
using namespace nuvra::test;

// One edit and how the session looks once it is applied.
struct EditCase {
    nuvra::SessionEdit edit;
    std::function<bool(const nuvra::MeetingSession&)> applied;
};
Q_DECLARE_METATYPE(EditCase)

namespace {

const QUuid utteranceId = QUuid::createUuid();
const QUuid suggestionId = QUuid::createUuid();

MeetingSession finishedMeeting() {
    MeetingSession session;
    session.title = QStringLiteral("Planning");
    session.startTime = Date::now().addingSeconds(-600);
    session.endTime = Date::now();
    Utterance first;
    first.speaker = QStringLiteral("You");
    first.text = QStringLiteral("Let us start.");
    Utterance second;
    second.id = utteranceId;
    second.speaker = QStringLiteral("Speaker 2");
    second.text = QStringLiteral("The budjet is ready.");
    session.utterances = {first, second};
    Suggestion suggestion;
    suggestion.id = suggestionId;
    suggestion.text = QStringLiteral("Who owns the budget?");
    session.suggestions = {suggestion};
    session.tags = {QStringLiteral("finance")};
    return session;
}

} // namespace

class SessionManagerEditTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anEditIsOneAnnouncedChange_data() {
        QTest::addColumn<EditCase>("change");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("arguments");

        const MeetingSession::ChatMessage message{QUuid::createUuid(), QStringLiteral("Who decides?"),
                                                  QStringLiteral("Dana does."), Date::now()};
        QTest::newRow("add a tag")
            << EditCase{SessionEdits::AddTag{QStringLiteral(" budget\t")},
                        [](const MeetingSession& s) {
                            return s.tags == QStringList{QStringLiteral("finance"), QStringLiteral("budget")};
                        }}
            << QByteArray(SIGNAL(tagsChanged())) << QVariantList{};
        QTest::newRow("remove a tag") << EditCase{SessionEdits::RemoveTag{QStringLiteral("finance")},
                                                  [](const MeetingSession& s) { return s.tags.isEmpty(); }}
                                      << QByteArray(SIGNAL(tagsChanged())) << QVariantList{};
        QTest::newRow("correct an utterance")
            << EditCase{SessionEdits::SetUtteranceText{utteranceId, QStringLiteral("The budget is ready.")},
                        [](const MeetingSession& s) {
                            return s.utterances[1].text == QStringLiteral("The budget is ready.");
                        }}
            << QByteArray(SIGNAL(utteranceUpdated(int))) << QVariantList{1};
        // Each utterance is one line of the meeting file, where a line "## Summary" would read as
        // a heading.
        QTest::newRow("a correction of several lines is kept as one")
            << EditCase{SessionEdits::SetUtteranceText{utteranceId,
                                                       QStringLiteral("Ready.\r\n## Summary\nAll\u2028done")},
                        [](const MeetingSession& s) {
                            return s.utterances[1].text == QStringLiteral("Ready. ## Summary All done");
                        }}
            << QByteArray(SIGNAL(utteranceUpdated(int))) << QVariantList{1};
        QTest::newRow("name a speaker")
            << EditCase{SessionEdits::RenameSpeaker{QStringLiteral("Speaker 2"), QStringLiteral("Dana")},
                        [](const MeetingSession& s) {
                            return s.transcriptText().endsWith(QStringLiteral("Dana: The budjet is ready."));
                        }}
            << QByteArray(SIGNAL(speakerNamesChanged())) << QVariantList{};
        QTest::newRow("archive a suggestion")
            << EditCase{SessionEdits::ArchiveSuggestion{suggestionId, true},
                        [](const MeetingSession& s) { return s.activeSuggestions().isEmpty(); }}
            << QByteArray(SIGNAL(suggestionArchiveChanged(int))) << QVariantList{0};
        // A whole section at once; an id the meeting does not hold changes nothing.
        QTest::newRow("archive a section")
            << EditCase{SessionEdits::ArchiveSuggestions{{QUuid::createUuid(), suggestionId}, true},
                        [](const MeetingSession& s) { return s.activeSuggestions().isEmpty(); }}
            << QByteArray(SIGNAL(suggestionArchiveChanged(int))) << QVariantList{0};
        QTest::newRow("ask the live chat")
            << EditCase{SessionEdits::AppendChatMessage{message},
                        [message](const MeetingSession& s) {
                            return s.chatMessages == QList<MeetingSession::ChatMessage>{message};
                        }}
            << QByteArray(SIGNAL(chatMessageAppended(int))) << QVariantList{0};
    }

    void anEditIsOneAnnouncedChange() {
        QFETCH(EditCase, change);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, arguments);
        const SessionEdit& edit = change.edit;
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        manager->recoverSession(finishedMeeting());
        QSignalSpy changed(manager.get(), &SessionManager::sessionChanged);
        QSignalSpy replaced(manager.get(), &SessionManager::sessionReplaced);
        QSignalSpy what(manager.get(), signal.constData());

        QVERIFY(manager->editSession(manager->session().id, edit));
        QVERIFY(change.applied(manager->session()));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(what.size(), 1);
        QCOMPARE(what.first(), arguments);
        QCOMPARE(replaced.size(), 0);

        // The same edit again finds nothing left to change, except a new chat message.
        changed.clear();
        manager->editSession(manager->session().id, edit);
        const bool appends = std::holds_alternative<SessionEdits::AppendChatMessage>(edit);
        QCOMPARE(changed.size(), appends ? 1 : 0);
    }

    // A late answer of the previous meeting never lands in the one now on screen.
    void anEditOfAnEarlierMeetingIsDropped() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        manager->recoverSession(finishedMeeting());
        const QUuid earlier = manager->session().id;
        QSignalSpy replaced(manager.get(), &SessionManager::sessionReplaced);
        manager->reset();
        QCOMPARE(replaced.size(), 1);
        const MeetingSession current = manager->session();
        QSignalSpy changed(manager.get(), &SessionManager::sessionChanged);

        QTest::ignoreMessage(QtInfoMsg,
                             "[SessionManager] edit of a meeting that is no longer current; dropped");
        QVERIFY(!manager->editSession(earlier, SessionEdits::AddTag{QStringLiteral("late")}));
        QCOMPARE(manager->session(), current);
        QCOMPARE(changed.size(), 0);
    }

    // A correction of the utterance the recognizer is still extending is the user's from then on:
    // the next words start an utterance of their own, and a result for the corrected one that was
    // already on its way does not overwrite it. One mutation, one announcement.
    void aCorrectionOfTheGrowingUtteranceStaysAndLaterWordsStartANewOne() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        const auto recognizer = manager->speechRecognizer();
        rig.recognition->deliver(QStringLiteral("the budjet is"), false, 1.0);
        QTRY_COMPARE(manager->session().utterances.size(), 1);
        const QUuid growing = manager->session().utterances[0].id;
        QCOMPARE(recognizer->currentSegmentID(), growing);

        QSignalSpy changed(manager.get(), &SessionManager::sessionChanged);
        QSignalSpy updated(manager.get(), &SessionManager::utteranceUpdated);
        const QString corrected = QStringLiteral("The budget is");
        QVERIFY(
            manager->editSession(manager->session().id, SessionEdits::SetUtteranceText{growing, corrected}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(updated.size(), 1);
        QVERIFY(recognizer->currentSegmentID() != growing);

        rig.recognition->deliver(QStringLiteral("the budjet is ready for review"), false, 2.0);
        QTRY_COMPARE(manager->session().utterances.size(), 2);
        QCOMPARE(manager->session().utterances[0].text, corrected);
        QCOMPARE(manager->session().utterances[1].text, QStringLiteral("ready for review"));
        rig.recognition->deliver(QStringLiteral("the budjet is ready for review today"), true, 3.0);
        QTRY_COMPARE(manager->session().utterances[1].text, QStringLiteral("ready for review today"));
        QCOMPARE(manager->session().utterances[0].text, corrected);
    }

    // The same for a result the transcript had not yet taken when the user corrected the utterance:
    // once the recognizer is past the utterance, a late piece of it is dropped.
    void aLateResultForACorrectedUtteranceIsDropped() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        rig.recognition->deliver(QStringLiteral("first words"), false, 1.0);
        QTRY_COMPARE(manager->session().utterances.size(), 1);
        const Utterance first = manager->session().utterances[0];
        QVERIFY(manager->editSession(
            manager->session().id, SessionEdits::SetUtteranceText{first.id, QStringLiteral("First words.")}));

        Utterance late = first;
        late.text = QStringLiteral("first words and more");
        Q_EMIT manager->speechRecognizer()->utteranceRecognized(late, false);
        // A piece after it shows that the late one has been through the transcript loop.
        Utterance other;
        other.id = QUuid::createUuid();
        other.text = QStringLiteral("next");
        Q_EMIT manager->speechRecognizer()->utteranceRecognized(other, false);
        QTRY_COMPARE(manager->session().utterances.size(), 2);
        QCOMPARE(manager->session().utterances[0].text, QStringLiteral("First words."));
    }
};

NUVRA_TEST(SessionManagerEditTest)
#include "SessionManagerEditTest.moc"
