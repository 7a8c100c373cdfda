// Meeting file names as the writer makes them and the library reads them, numbered ones included.
#include "TestRunner.h"

#include "engine/MeetingFileName.h"

#include <QTest>

#include <ctime>

using namespace nuvra;

// The test tables keep their values as QVariants, so the enum must be a known metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(nuvra::CaptureMode)

namespace {
// Its parts give the digits that open every name in the first table: 4 March 2025 at 09:15:00
// becomes 2025-03-04_091500.
const QDateTime localStart(QDate(2025, 3, 4), QTime(9, 15, 0), Qt::LocalTime);
} // namespace

class MeetingFileNameTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins a zone away from UTC so that a name written from UTC would show: on this date New York
    // is five hours behind, and 09:15 local is 14:15 UTC. tzset makes the C library read the
    // changed variable.
    void initTestCase() {
        qputenv("TZ", "America/New_York");
        tzset();
    }

    // Number 1 adds nothing to the name; from 2 on the number follows the mode word, as in
    // meeting_2.
    void namesReadBackAsWritten_data() {
        QTest::addColumn<CaptureMode>("mode");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("meeting") << CaptureMode::call << 1 << "2025-03-04_091500_meeting.md";
        QTest::newRow("voice memo") << CaptureMode::memo << 1 << "2025-03-04_091500_voice-memo.md";
        QTest::newRow("second meeting of the second")
            << CaptureMode::call << 2 << "2025-03-04_091500_meeting_2.md";
        QTest::newRow("twelfth voice memo")
            << CaptureMode::memo << 12 << "2025-03-04_091500_voice-memo_12.md";
    }
    // Checks both directions with one row: the fields must give exactly this name, and the name
    // must give back the same fields.
    void namesReadBackAsWritten() {
        QFETCH(CaptureMode, mode);
        QFETCH(int, number);
        QFETCH(QString, name);
        const MeetingFileName written{localStart, mode, number};
        QCOMPARE(written.toString(), name);
        // The name is local time, whatever time zone the start was given in.
        QCOMPARE((MeetingFileName{localStart.toUTC(), mode, number}.toString()), name);

        const std::optional<MeetingFileName> read = MeetingFileName::parse(name);
        QVERIFY(read);
        QCOMPARE(read->start, localStart);
        QCOMPARE(read->captureMode, mode);
        QCOMPARE(read->number, number);
        QCOMPARE(MeetingFileName::dateFromFileName(name), std::optional<QDateTime>(localStart));
    }

    // hasDate is separate because dateFromFileName looks only at the date and time in front: a
    // name that parse refuses can still give a date.
    void otherNamesAreNotMeetingFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasDate");
        QTest::newRow("no underscore") << "notes.md" << false;
        QTest::newRow("capital extension") << "2025-03-04_091500_meeting.MD" << true;
        QTest::newRow("other mode word") << "2025-03-04_091500_call.md" << true;
        // The writer leaves out number 1, so accepting this would give one meeting two valid
        // names.
        QTest::newRow("number one written out") << "2025-03-04_091500_meeting_1.md" << true;
        QTest::newRow("leading zero") << "2025-03-04_091500_meeting_02.md" << true;
        // U+0662 is the Arabic-Indic digit two, which a Unicode-aware digit test would let
        // through.
        QTest::newRow("digit of another script")
            << QStringLiteral("2025-03-04_091500_meeting_\u0662.md") << true;
        QTest::newRow("not a number") << "2025-03-04_091500_meeting_x.md" << true;
        // The shape is right but the day does not exist, so not even a date comes back.
        QTest::newRow("impossible date") << "2025-02-30_091500_meeting.md" << false;
        QTest::newRow("short time") << "2025-03-04_0915_meeting.md" << false;
    }
    void otherNamesAreNotMeetingFiles() {
        QFETCH(QString, name);
        QVERIFY(!MeetingFileName::parse(name));
        QFETCH(bool, hasDate);
        QCOMPARE(MeetingFileName::dateFromFileName(name).has_value(), hasDate);
    }
};

NUVRA_TEST(MeetingFileNameTest)
#include "MeetingFileNameTest.moc"
