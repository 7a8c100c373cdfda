/*
 * Pins down the text that meetings are shown with: time labels, action items, speaker names and
 * summary points. Most tests come as pairs of slots: Qt Test runs the _data slot to build a table,
 * then calls the slot of the same name once per row, where QFETCH picks up each column by name.
 * Column names and types must therefore agree within a pair.
 */
#include "TestRunner.h"

#include "core/MeetingText.h"

#include <QTest>

#include <limits>

using namespace nuvra;

class MeetingTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timeLabel_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("just short of a minute") << 59.99 << "00:59";
        QTest::newRow("cut, not rounded") << 75.4 << "01:15";
        // There is no hours field: 3725.9 is cut to 3725, which is 62 * 60 + 5, hence 62:05.
        QTest::newRow("minutes not capped") << 3725.9 << "62:05";
        QTest::newRow("an hour") << 3600.0 << "60:00";
        // Converting NaN to an integer is undefined in C++, so it needs an answer of its own.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "00:00";
    }
    void timeLabel() {
        QFETCH(double, seconds);
        QFETCH(QString, label);
        QCOMPARE(MeetingText::timeLabel(seconds), label);
    }

    void actionItemDisplay_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("shown");
        QTest::newRow("checkbox") << "- [ ] Call the vendor"
                                  << "Call the vendor";
        QTest::newRow("dash") << "- Call the vendor"
                              << "Call the vendor";
        // The result is not scanned again, so text that itself starts with a checkbox keeps it.
        QTest::newRow("only one prefix") << "- [ ] - [ ] Call"
                                         << "- [ ] Call";
        QTest::newRow("other bullet") << "* Call"
                                      << "* Call";
        // A prefix counts only at the very start; the indent here protects the dash.
        QTest::newRow("not trimmed") << "  - Call "
                                     << "  - Call ";
    }
    void actionItemDisplay() {
        QFETCH(QString, item);
        QFETCH(QString, shown);
        QCOMPARE(MeetingText::actionItemDisplay(item), shown);
    }

    void speakerDisplayNameFallsBackToTheLabel() {
        MeetingSession session;
        session.speakerNames.insert(QStringLiteral("Speaker 1"), QStringLiteral("Ada"));
        QCOMPARE(MeetingText::speakerDisplayName(session, QStringLiteral("Speaker 1")),
                 QStringLiteral("Ada"));
        QCOMPARE(MeetingText::speakerDisplayName(session, QStringLiteral("Speaker 2")),
                 QStringLiteral("Speaker 2"));
    }

    // The review's summary card and the PDF page list the same points.
    void summaryPoints_data() {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("points");
        QTest::newRow("bullets") << "- One\n- Two" << QStringList{"One", "Two"};
        QTest::newRow("blank and spaced lines") << "  One  \n\n \t\nTwo\n" << QStringList{"One", "Two"};
        // Unlike action items, lines are trimmed before the prefix is looked for, so "  - Three"
        // loses its dash. "-Two" has no space after the dash and stays whole.
        QTest::newRow("one dash only") << "- - One\n-Two\n  - Three" << QStringList{"- One", "-Two", "Three"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void summaryPoints() {
        QFETCH(QString, summary);
        QFETCH(QStringList, points);
        QCOMPARE(MeetingText::summaryPoints(summary), points);
    }
};

NUVRA_TEST(MeetingTextTest)
#include "MeetingTextTest.moc"
