#include "TestRunner.h"

#include "core/MeetingSession.h"

#include <QTest>

using namespace nuvra;

namespace {

// Small enough that differences of dates keep their fractions exact to the compared digits.
const Date start = Date::fromSecondsSinceReference(1000);

Utterance utterance(const char* speaker, const char* text, double timestamp = 0) {
    return {QUuid::createUuid(), QString::fromUtf8(speaker), QString::fromUtf8(text), timestamp};
}

Suggestion suggestion(const char* text) {
    return Suggestion::create(SuggestionCategory::question, QString::fromUtf8(text), 0.8);
}

} // namespace

class MeetingSessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newRecordIsEmpty() {
        const MeetingSession session;
        QVERIFY(!session.id.isNull());
        QVERIFY(session.id != MeetingSession().id);
        QCOMPARE(session.title, QString());
        QVERIFY(!session.startTime && !session.endTime && !session.summary && !session.audioFileURL);
        QCOMPARE(session.captureMode, CaptureMode::call);
        QCOMPARE(session.pausedDuration, 0.0);
        QVERIFY(session.utterances.isEmpty() && session.suggestions.isEmpty() &&
                session.chatMessages.isEmpty());
        QVERIFY(session.actionItems.isEmpty() && session.speakerNames.isEmpty() && session.tags.isEmpty());
        QCOMPARE(session.duration(), 0.0);
        QCOMPARE(session.formattedDuration(), QStringLiteral("00:00"));
        QCOMPARE(session.transcriptText(), QString());
        QVERIFY(session.activeSuggestions().isEmpty());
        QVERIFY(session.archivedSuggestions().isEmpty());
    }

    void duration_data() {
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("paused");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("zero") << 0.0 << 0.0 << 0.0 << "00:00";
        QTest::newRow("with pause") << 100.0 << 30.0 << 70.0 << "01:10";
        QTest::newRow("cut toward zero") << 59.9 << 0.0 << 59.9 << "00:59";
        QTest::newRow("one hour") << 3600.0 << 0.0 << 3600.0 << "60:00";
        QTest::newRow("minutes past 59") << 3725.0 << 0.0 << 3725.0 << "62:05";
        QTest::newRow("three digits") << 7500.0 << 0.0 << 7500.0 << "125:00";
        QTest::newRow("pause longer than the meeting") << 10.0 << 75.5 << -65.5 << "-1:-5";
    }
    void duration() {
        QFETCH(double, length);
        QFETCH(double, paused);
        MeetingSession session;
        session.startTime = start;
        session.endTime = start.addingSeconds(length);
        session.pausedDuration = paused;
        QTEST(session.duration(), "expected");
        QTEST(session.formattedDuration(), "formatted");
    }

    void durationGrowsWhileRecording() {
        MeetingSession session;
        session.startTime = start;
        session.pausedDuration = 30;
        QCOMPARE(session.duration(start.addingSeconds(100)), 70.0);
        QCOMPARE(session.formattedDuration(start.addingSeconds(100)), QStringLiteral("01:10"));

        session.startTime = Date::now().addingSeconds(-5);
        const double first = session.duration();
        QTest::qWait(20);
        QVERIFY(session.duration() > first);
    }

    void addTag() {
        MeetingSession session;
        session.addTag(QStringLiteral("  urgent "));
        session.addTag(QStringLiteral("  urgent "));
        session.addTag(QStringLiteral("\t"));
        session.addTag(QString());
        session.addTag(QStringLiteral("Urgent"));
        session.addTag(QStringLiteral("\tfollow-up\u00A0"));
        session.addTag(QStringLiteral("line\n"));
        QCOMPARE(session.tags, (QStringList{"urgent", "Urgent", "follow-up", "line\n"}));
    }

    void upsertUtterance() {
        MeetingSession session;
        const Utterance first = utterance("You", "Hello");
        const Utterance other = utterance("Speaker 2", "Hi");
        session.upsertUtterance(first);
        session.upsertUtterance(other);
        Utterance refined = first;
        refined.text = QStringLiteral("Hello everyone");
        refined.timestamp = 2.5;
        session.upsertUtterance(refined);
        QCOMPARE(session.utterances, (QList<Utterance>{refined, other}));

        const Utterance newer = utterance("You", "Bye");
        session.upsertUtterance(newer);
        QCOMPARE(session.utterances, (QList<Utterance>{refined, other, newer}));
    }

    void updateUtteranceText() {
        MeetingSession session;
        const Utterance original = utterance("Speaker 2", "teh plan", 4.0);
        session.utterances = {original};
        session.updateUtteranceText(original.id, QStringLiteral("the plan"));
        const Utterance edited = session.utterances.first();
        QCOMPARE(edited.id, original.id);
        QCOMPARE(edited.speaker, original.speaker);
        QCOMPARE(edited.timestamp, original.timestamp);
        QCOMPARE(edited.text, QStringLiteral("the plan"));
        QVERIFY(edited != original);

        const MeetingSession before = session;
        session.updateUtteranceText(QUuid::createUuid(), QStringLiteral("nobody"));
        QCOMPARE(session, before);
    }

    void transcriptText() {
        MeetingSession session;
        session.speakerNames = {{QStringLiteral("Speaker 2"), QStringLiteral("Dana")}};
        session.utterances = {utterance("Speaker 2", "First point."), utterance("You", "Agreed."),
                              utterance("Speaker 2", "Second point.")};
        QCOMPARE(session.transcriptText(),
                 QStringLiteral("Dana: First point.\nYou: Agreed.\nDana: Second point."));
    }

    void archiveAndUnarchive() {
        MeetingSession session;
        const Suggestion kept = suggestion("Ask about dates");
        const Suggestion archived = suggestion("Note the budget");
        session.suggestions = {kept, archived};
        const MeetingSession before = session;

        session.archiveSuggestion(QUuid::createUuid());
        QCOMPARE(session, before);

        session.archiveSuggestion(archived.id);
        QCOMPARE(session.suggestions.at(1).isArchived, true);
        QCOMPARE(session.activeSuggestions(), QList<Suggestion>{kept});
        QCOMPARE(session.archivedSuggestions(), QList<Suggestion>{session.suggestions.at(1)});

        session.unarchiveSuggestion(archived.id);
        QCOMPARE(session, before);
    }

    void equalityComparesEveryField() {
        MeetingSession session;
        MeetingSession copy = session;
        QCOMPARE(copy, session);
        copy.speakerNames.insert(QStringLiteral("You"), QStringLiteral("Me"));
        QVERIFY(copy != session);
        copy = session;
        copy.chatMessages.append({QUuid::createUuid(), QStringLiteral("Q"), QStringLiteral("A"), start});
        QVERIFY(copy != session);
        copy = session;
        copy.pausedDuration = 0.5;
        QVERIFY(copy != session);
    }
};

NUVRA_TEST(MeetingSessionTest)
#include "MeetingSessionTest.moc"
