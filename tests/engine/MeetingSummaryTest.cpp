// The summary request of a finished meeting: its fixed prompt, and how a reply is read into the
// session whatever shape the model gave it.
#include "TestRunner.h"

#include "engine/MeetingSummary.h"

#include <QTest>

using namespace nuvra;

class MeetingSummaryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Compares the lines that matter most word for word and guards the rest through the total
    // length and the line count.
    void promptIsTheFixedText() {
        const QString prompt = MeetingSummary::prompt();
        // The length is in UTF-16 units. An edit to a line that is not compared below is noticed
        // here only if it changes the length.
        QCOMPARE(prompt.size(), 254);
        // A newline at the end would also give split an empty eleventh entry, and the last line
        // would no longer be the item pattern.
        QVERIFY(!prompt.endsWith(u'\n'));
        const QStringList lines = prompt.split(u'\n');
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.first(),
                 QStringLiteral("You are a meeting assistant. Given the transcript below, produce:"));
        QCOMPARE(lines.at(2),
                 QStringLiteral("2. Action items (if any), each as \"- [ ] Who: What by When\""));
        QCOMPARE(lines.at(3), QString());
        // The parser depends on the model repeating these two headings exactly.
        QCOMPARE(lines.at(5), QStringLiteral("## Summary"));
        QCOMPARE(lines.at(8), QStringLiteral("## Action Items"));
        QCOMPARE(lines.last(), QStringLiteral("- [ ] item"));
    }

    // earlierItems is what the session holds before the reply is applied; summary and actionItems
    // are what it must hold afterwards.
    void readsTheReplyIntoTheSession_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("earlierItems");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("actionItems");

        // The last item is indented and has trailing spaces, and a blank line stands between the
        // two: items come out trimmed and blank lines give none.
        QTest::newRow("full reply") << QStringLiteral("## Summary\n"
                                                      "- Budget approved for Atlas\n"
                                                      "- Launch moves to October\n"
                                                      "\n"
                                                      "## Action Items\n"
                                                      "- [ ] Dana: send the plan by Friday\n"
                                                      "\n"
                                                      "  - [ ] Lee: book the room by Monday  ")
                                    << QStringList()
                                    << QStringLiteral(
                                           "- Budget approved for Atlas\n- Launch moves to October")
                                    << QStringList{QStringLiteral("- [ ] Dana: send the plan by Friday"),
                                                   QStringLiteral("- [ ] Lee: book the room by Monday")};
        // With nothing in front of the heading the summary is the empty string, not the one the
        // session had before.
        QTest::newRow("only action items")
            << QStringLiteral("## Action Items\n- [ ] Dana: send the plan") << QStringList() << QString()
            << QStringList{QStringLiteral("- [ ] Dana: send the plan")};
        // Without the action heading the whole reply is the summary, trimmed at both ends, and a
        // line that looks like an item stays part of that text.
        QTest::newRow("no heading") << QStringLiteral("\n We talked about the budget.\n- [ ] not an item\n")
                                    << QStringList()
                                    << QStringLiteral("We talked about the budget.\n- [ ] not an item")
                                    << QStringList();
        // The heading is matched with its exact capitals, so here it stays in the summary as
        // ordinary text and no item is read.
        QTest::newRow("heading in other capitals")
            << QStringLiteral("## Summary\nBudget approved\n## action items\n- [ ] Dana: plan")
            << QStringList() << QStringLiteral("Budget approved\n## action items\n- [ ] Dana: plan")
            << QStringList();
        // Items are read only up to a second heading: Lee's line reaches neither the summary nor
        // the items.
        QTest::newRow("heading twice") << QStringLiteral("## Summary\nBudget approved\n"
                                                         "## Action Items\n- [ ] Dana: plan\n"
                                                         "## Action Items\n- [ ] Lee: room")
                                       << QStringList() << QStringLiteral("Budget approved")
                                       << QStringList{QStringLiteral("- [ ] Dana: plan")};
        // Each occurrence of the heading text is cut out, not just the first. Cutting the middle
        // one leaves the space from either side of it, hence the two spaces in the expected text.
        QTest::newRow("summary heading anywhere in the summary")
            << QStringLiteral("## Summary\nBudget ## Summary approved ## Summary") << QStringList()
            << QStringLiteral("Budget  approved") << QStringList();
        // The summary keeps the CRLF between its lines, while each item loses its carriage return.
        // The blank line between the items holds only a carriage return and must not count as an
        // item.
        QTest::newRow("CRLF line ends") << QStringLiteral("## Summary\r\n- One\r\n- Two\r\n\r\n"
                                                          "## Action Items\r\n- [ ] A\r\n\r\n- [ ] B\r\n")
                                        << QStringList() << QStringLiteral("- One\r\n- Two")
                                        << QStringList{QStringLiteral("- [ ] A"), QStringLiteral("- [ ] B")};
        QTest::newRow("empty reply") << QString() << QStringList() << QString() << QStringList();
        QTest::newRow("blank reply") << QStringLiteral(" \n\t\r\n") << QStringList() << QString()
                                     << QStringList();
        // New items are added behind those already in the session; the earlier ones are neither
        // replaced nor reordered.
        QTest::newRow("earlier action items stay first")
            << QStringLiteral("## Action Items\n- [ ] Lee: room")
            << QStringList{QStringLiteral("- [ ] Dana: plan")} << QString()
            << QStringList{QStringLiteral("- [ ] Dana: plan"), QStringLiteral("- [ ] Lee: room")};
    }

    // apply changes the session in place, so the test keeps a copy from before to tell the
    // intended changes from any others.
    void readsTheReplyIntoTheSession() {
        QFETCH(QString, reply);
        QFETCH(QStringList, earlierItems);
        QFETCH(QString, summary);
        QFETCH(QStringList, actionItems);

        MeetingSession session;
        session.title = QStringLiteral("Atlas sync");
        // Gives every row an old summary to overwrite, so that a reply that leaves the summary
        // alone would fail the comparison.
        session.summary = QStringLiteral("an earlier summary");
        session.actionItems = earlierItems;
        const MeetingSession before = session;

        MeetingSummary::apply(reply, session);
        // A reply always leaves a summary, even an empty one.
        QVERIFY(session.summary.has_value());
        QCOMPARE(*session.summary, summary);
        QCOMPARE(session.actionItems, actionItems);

        // With the two expected changes undone, comparing the whole session shows that nothing
        // else was touched, the title included.
        session.summary = before.summary;
        session.actionItems = before.actionItems;
        QVERIFY(session == before);
    }
};

NUVRA_TEST(MeetingSummaryTest)
#include "MeetingSummaryTest.moc"
