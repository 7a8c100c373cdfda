// The live chat against the rig's loopback Ollama: the answer lands in the meeting that asked and
// nowhere else, one question of a meeting waits at a time, and a failure is stored as its sentence.
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "core/AIProviderType.h"
#include "core/AppSettings.h"
#include "engine/LiveChat.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// The one utterance carries the raw label "Speaker 2", while the session also maps that label to
// "Dana". This lets a test tell whether a prompt was built from labels or from names.
MeetingSession meetingNamed(const QString& title) {
    MeetingSession session;
    session.title = title;
    Utterance said;
    said.speaker = QStringLiteral("Speaker 2");
    said.text = QStringLiteral("Dana signs off the budget.");
    said.timestamp = 3.0;
    session.utterances = {said};
    session.speakerNames.insert(QStringLiteral("Speaker 2"), QStringLiteral("Dana"));
    return session;
}

} // namespace

class LiveChatTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theAnswerLandsInTheMeetingThatAsked() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.nextSuggestionReplies = {QStringLiteral("Dana does.")};
        // Holds the reply back long enough for the checks right after ask() to see the question
        // still open.
        rig.suggestionDelayMs = 300;
        auto manager = rig.makeManager();
        SessionManagerTestSeam::setSession(*manager, meetingNamed(QStringLiteral("Planning")));
        LiveChat& chat = manager->liveChat();
        // Both spies must be in place before ask(): the first change of isAnswering is expected by
        // the time the call returns, with no event loop run in between.
        QSignalSpy answering(&chat, &LiveChat::isAnsweringChanged);
        QSignalSpy appended(manager.get(), &SessionManager::chatMessageAppended);

        QVERIFY(chat.ask(*rig.settings, QStringLiteral("\t Who decides? ")));
        QVERIFY(chat.isAnswering());
        QCOMPARE(answering.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(appended.size(), 1, 10000);
        // Not waited for: once the message has been seen, the chat must already be free again. The
        // two signals counted below are one rise and one fall.
        QVERIFY(!chat.isAnswering());
        QCOMPARE(answering.size(), 2);

        const QList<MeetingSession::ChatMessage> messages = manager->session().chatMessages;
        QCOMPARE(messages.size(), 1);
        // The tab and the blanks around the question are gone, both here and in the request.
        QCOMPARE(messages.first().question, QStringLiteral("Who decides?"));
        QCOMPARE(messages.first().answer, QStringLiteral("Dana does."));
        // The provider reads the raw speaker labels, under the fixed prompt, with the chosen model.
        const QJsonObject body = rig.suggestionRequests().last().json().object();
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("llama-test"));
        const QJsonArray sent = body.value(QStringLiteral("messages")).toArray();
        // The fixed prompt comes first and the user's text second. If one were missing, the const
        // array would give an undefined value and the comparison would fail without a crash.
        QCOMPARE(sent[0].toObject().value(QStringLiteral("content")).toString(), LiveChat::systemPrompt);
        QCOMPARE(
            sent[1].toObject().value(QStringLiteral("content")).toString(),
            QStringLiteral("Meeting transcript so far:\n---\nSpeaker 2: Dana signs off the budget.\n---\n\n"
                           "My question: Who decides?"));
    }

    void aLateAnswerStaysOutOfTheNextMeeting() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.nextSuggestionReplies = {QStringLiteral("Late."), QStringLiteral("On time.")};
        rig.suggestionDelayMs = 500;
        auto manager = rig.makeManager();
        SessionManagerTestSeam::setSession(*manager, meetingNamed(QStringLiteral("First")));
        const QUuid first = manager->session().id;
        LiveChat& chat = manager->liveChat();
        QVERIFY(chat.ask(*rig.settings, QStringLiteral("Who decides?")));
        // Makes sure the first question has reached the server before the meeting changes, so its
        // answer is really on the way and the first reply goes to it.
        QVERIFY(rig.server.waitForRequestCount(1));

        SessionManagerTestSeam::setSession(*manager, meetingNamed(QStringLiteral("Second")));
        // The first meeting's question does not hold the next meeting's chat.
        QVERIFY(!chat.isAnswering());
        QVERIFY(chat.ask(*rig.settings, QStringLiteral("And now?")));
        QTRY_COMPARE_WITH_TIMEOUT(manager->session().chatMessages.size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isAnswering(), 10000);
        // Gives a stray answer time to turn up. Without the pause, a late message landing just
        // after the second one would go unnoticed by the count below.
        QTest::qWait(200);
        // Confirms that the swap gave a session with another id; with equal ids the two meetings
        // could not be told apart and the test would prove little.
        QVERIFY(manager->session().id != first);
        QCOMPARE(manager->session().chatMessages.size(), 1);
        QCOMPARE(manager->session().chatMessages.first().question, QStringLiteral("And now?"));
    }

    void aSecondQuestionWaitsForTheFirst() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.nextSuggestionReplies = {QStringLiteral("The first answer.")};
        rig.suggestionDelayMs = 300;
        auto manager = rig.makeManager();
        SessionManagerTestSeam::setSession(*manager, meetingNamed(QStringLiteral("Planning")));
        LiveChat& chat = manager->liveChat();

        QVERIFY(chat.ask(*rig.settings, QStringLiteral("First?")));
        // No event loop runs between the two calls, so the first question is surely still open.
        // The refusal is the return value false, not a place in a queue.
        QVERIFY(!chat.ask(*rig.settings, QStringLiteral("Second?")));
        // Nor is a question of blanks one.
        QVERIFY(!chat.ask(*rig.settings, QStringLiteral(" \t ")));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isAnswering(), 10000);
        // One request and one message show that the refused questions were neither sent nor kept
        // for later.
        QCOMPARE(rig.suggestionRequests().size(), 1);
        QCOMPARE(manager->session().chatMessages.size(), 1);
        QCOMPARE(manager->session().chatMessages.first().question, QStringLiteral("First?"));

        // The same text that was refused is accepted once the first answer is in, so the refusal
        // depended on the open question and not on the words.
        QVERIFY(chat.ask(*rig.settings, QStringLiteral("Second?")));
        QTRY_COMPARE_WITH_TIMEOUT(manager->session().chatMessages.size(), 2, 10000);
    }

    void aFailureBecomesTheAnswer_data() {
        QTest::addColumn<bool>("withProvider");
        QTest::newRow("the provider fails") << true;
        QTest::newRow("no provider") << false;
    }

    void aFailureBecomesTheAnswer() {
        QFETCH(bool, withProvider);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.suggestionStatus = 503;
        // With this provider chosen the rig has none that can be used. The 503 set above then
        // plays no part, as no request reaches the server.
        if (!withProvider)
            rig.settings->setAiProvider(AIProviderType::openAI);
        auto manager = rig.makeManager();
        SessionManagerTestSeam::setSession(*manager, meetingNamed(QStringLiteral("Planning")));
        // ask() gives true even without a provider: the failure arrives as a stored answer, not as
        // a refusal.
        QVERIFY(manager->liveChat().ask(*rig.settings, QStringLiteral("Anything?")));
        QTRY_COMPARE_WITH_TIMEOUT(manager->session().chatMessages.size(), 1, 10000);
        const QString answer = manager->session().chatMessages.first().answer;
        // "Error: " is 7 characters long, so a length above 20 means that at least 14 characters
        // of explanation follow it.
        if (withProvider) {
            // The client's sentence for the user, behind the word that marks it as no answer.
            QVERIFY2(answer.startsWith(QStringLiteral("Error: ")) && answer.size() > 20, qPrintable(answer));
        } else {
            QCOMPARE(answer, LiveChat::noProviderAnswer);
            QCOMPARE(rig.server.requestCount(), 0);
        }
        // A failure must free the chat as well, or the meeting could never ask again.
        QVERIFY(!manager->liveChat().isAnswering());
    }
};

NUVRA_TEST(LiveChatTest)
#include "LiveChatTest.moc"
