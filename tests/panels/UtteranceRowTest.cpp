// The texts of one transcript row: the time label and the time as a screen reader says it.
#include "TestRunner.h"

#include "panels/UtteranceRow.h"

#include <QTest>

#include <limits>

using namespace nuvra;

class UtteranceRowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theTimeOfAnUtterance_data() {
        QTest::addColumn<double>("timestamp");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("the start") << 0.0 << QStringLiteral("[00:00]") << QStringLiteral("0 seconds");
        QTest::newRow("one second") << 1.0 << QStringLiteral("[00:01]") << QStringLiteral("1 second");
        QTest::newRow("two seconds") << 2.0 << QStringLiteral("[00:02]") << QStringLiteral("2 seconds");
        QTest::newRow("59.9 s, cut not rounded")
            << 59.9 << QStringLiteral("[00:59]") << QStringLiteral("59 seconds");
        QTest::newRow("a minute") << 60.0 << QStringLiteral("[01:00]")
                                  << QStringLiteral("1 minute 0 seconds");
        QTest::newRow("61 s") << 61.0 << QStringLiteral("[01:01]") << QStringLiteral("1 minute 1 second");
        QTest::newRow("125 s") << 125.0 << QStringLiteral("[02:05]") << QStringLiteral("2 minutes 5 seconds");
        QTest::newRow("an hour, minutes not capped")
            << 3600.0 << QStringLiteral("[60:00]") << QStringLiteral("60 minutes 0 seconds");
        QTest::newRow("4,503 s") << 4503.0 << QStringLiteral("[75:03]")
                                 << QStringLiteral("75 minutes 3 seconds");
        QTest::newRow("100 minutes, three digits")
            << 6001.0 << QStringLiteral("[100:01]") << QStringLiteral("100 minutes 1 second");
        QTest::newRow("a negative time reads as the start")
            << -3.0 << QStringLiteral("[00:00]") << QStringLiteral("0 seconds");
        QTest::newRow("no number reads as the start")
            << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("[00:00]")
            << QStringLiteral("0 seconds");
    }

    void theTimeOfAnUtterance() {
        QFETCH(double, timestamp);
        QFETCH(QString, label);
        QFETCH(QString, spoken);
        QCOMPARE(UtteranceRow::timeLabel(timestamp), label);
        QCOMPARE(UtteranceRow::spokenTime(timestamp), spoken);
    }

    void theRowReadsAsOne() {
        QCOMPARE(UtteranceRow::accessibleText(61.4, QStringLiteral("Dana"), QStringLiteral("Budget first.")),
                 QStringLiteral("At 1 minute 1 second, Dana: Budget first."));
        QCOMPARE(UtteranceRow::speakerAccessibleLabel(QStringLiteral("Dana")),
                 QStringLiteral("Speaker: Dana. Click to rename."));
        QCOMPARE(UtteranceRow::accessibleHint(QStringLiteral("Dana")),
                 QStringLiteral("Speaker: Dana. Click to rename. Double-click to edit."));
    }
};

NUVRA_TEST(UtteranceRowTest)
#include "UtteranceRowTest.moc"
