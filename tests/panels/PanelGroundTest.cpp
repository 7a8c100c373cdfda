// What every live panel draws with: the relative age, the text styles, the shared ticker, plain
// text, the transcript's time stamps and the recording clock.
#include "PanelRig.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "panels/PanelTicker.h"
#include "panels/PlainText.h"
#include "panels/RecordingClock.h"
#include "panels/RelativeAge.h"
#include "panels/UtteranceListModel.h"
#include "ui/StyleKit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <limits>

using namespace nuvra;

// Checks the panels' shared helpers one by one. Only the clock test needs a PanelRig; the others
// call the helpers directly with fixed values.
class PanelGroundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void relativeAgeNamesTheTwoLargestUnits_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << 0.0 << QStringLiteral("0 sec");
        QTest::newRow("five seconds") << 5.7 << QStringLiteral("5 sec");
        QTest::newRow("minutes and seconds") << 125.0 << QStringLiteral("2 min, 5 sec");
        QTest::newRow("whole minutes") << 120.0 << QStringLiteral("2 min");
        // 3782 seconds are 1 hour, 3 minutes and 2 seconds; the third unit is cut, not rounded in.
        QTest::newRow("hour and minutes, seconds dropped") << 3782.0 << QStringLiteral("1 hr, 3 min");
        // 3605 seconds are 1 hour, 0 minutes and 5 seconds. The empty minutes are left out and the
        // seconds do not move up into their place.
        QTest::newRow("hour and seconds only") << 3605.0 << QStringLiteral("1 hr");
        QTest::newRow("days") << 2 * 86400.0 + 4 * 3600.0 << QStringLiteral("2 days, 4 hr");
        // A date after now, as when the system clock is set back, and a value that is no number
        // both read as zero.
        QTest::newRow("in the future") << -30.0 << QStringLiteral("0 sec");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("0 sec");
    }
    void relativeAgeNamesTheTwoLargestUnits() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // A fixed moment instead of the real clock, so the age is exactly the row's seconds. A
        // negative row puts the date after now.
        const Date now = Date::fromSecondsSinceReference(800000000);
        QCOMPARE(relativeAgeText(now.addingSeconds(-seconds), now), text);
    }

    void timestampsAreNotWrappedIntoHours_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << QStringLiteral("00:00");
        QTest::newRow("truncated, not rounded") << 59.9 << QStringLiteral("00:59");
        // 3725.4 seconds are 62 full minutes and 5.4 seconds, so the minutes run past 59 instead
        // of starting an hour.
        QTest::newRow("past the hour") << 3725.4 << QStringLiteral("62:05");
        QTest::newRow("negative") << -3.0 << QStringLiteral("00:00");
        // Infinity cannot be turned into a whole number of seconds, so it must be caught before
        // the conversion.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("00:00");
    }
    void timestampsAreNotWrappedIntoHours() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(UtteranceListModel::formatTimestamp(seconds), text);
    }

    // The list must stay in rising order, since each size is compared with the one before it.
    // Starting from 0 also makes the first size prove a positive point size.
    void textStylesGrowWithTheTextSize() {
        const QList<DynamicTypeSize> sizes{DynamicTypeSize::xSmall,   DynamicTypeSize::small,
                                           DynamicTypeSize::medium,   DynamicTypeSize::large,
                                           DynamicTypeSize::xLarge,   DynamicTypeSize::xxLarge,
                                           DynamicTypeSize::xxxLarge, DynamicTypeSize::accessibility1};
        qreal previous = 0;
        for (DynamicTypeSize size : sizes) {
            const qreal body = StyleKit::font(TextStyle::body, size).pointSizeF();
            QVERIFY(body > previous);
            previous = body;
        }
        // The medium step's body is the application font; the styles keep their order around it.
        const qreal application = QGuiApplication::font().pointSizeF();
        QCOMPARE(StyleKit::font(TextStyle::body, DynamicTypeSize::medium).pointSizeF(), application);
        const auto at = [](TextStyle style) {
            return StyleKit::font(style, DynamicTypeSize::medium).pointSizeF();
        };
        QVERIFY(at(TextStyle::largeTitle) > at(TextStyle::title3));
        QVERIFY(at(TextStyle::title3) > at(TextStyle::body));
        QVERIFY(at(TextStyle::body) > at(TextStyle::callout));
        QVERIFY(at(TextStyle::callout) > at(TextStyle::subheadline));
        QVERIFY(at(TextStyle::subheadline) > at(TextStyle::caption));
        QVERIFY(at(TextStyle::caption) > at(TextStyle::caption2));
        // Headline is bold by itself, while a weight passed in, as for the caption, is the one
        // used.
        QCOMPARE(StyleKit::font(TextStyle::headline, DynamicTypeSize::medium).weight(), QFont::Bold);
        QCOMPARE(StyleKit::font(TextStyle::caption, DynamicTypeSize::large, QFont::Medium).weight(),
                 QFont::Medium);
    }

    // The text mixes a tag, an image, a bare ampersand and a lone less-than sign, so both escaping
    // and the plain format are put to the test.
    void plainTextIsNeverMarkup() {
        const QString text = QStringLiteral("<b>Budget</b> & <img src=x> a < b");
        std::unique_ptr<QLabel> label(plainLabel(text));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), text);
        // The tooltip is rich text that shows the characters as written.
        QTextDocument shown;
        // Rendering the tooltip and reading it back gives what a person would see. An empty text
        // must stay an empty string, because Qt shows no tooltip for that.
        shown.setHtml(plainToolTip(text));
        QCOMPARE(shown.toPlainText().trimmed(), text);
        QVERIFY(plainToolTip(QString()).isEmpty());
    }

    void theTickerRunsWhileSomethingHoldsIt() {
        QObject owner;
        PanelTicker& ticker = PanelTicker::of(owner);
        // The same owner gets the same ticker each time, which is how panels come to share one.
        QCOMPARE(&PanelTicker::of(owner), &ticker);
        QVERIFY(!ticker.isRunning());
        auto first = std::make_unique<QObject>();
        QObject second;
        ticker.hold(first.get());
        // Held twice on purpose: when the holder is destroyed below, both holds must end with it
        // and not leave one running.
        ticker.hold(first.get());
        ticker.hold(&second);
        QVERIFY(ticker.isRunning());
        ticker.release(&second);
        QVERIFY(ticker.isRunning());
        // A holder that goes lets go.
        first.reset();
        QVERIFY(!ticker.isRunning());
        ticker.hold(&second);
        QSignalSpy ticks(&ticker, &PanelTicker::tick);
        // The ticker starts again after a full stop; the wait allows one interval and half a
        // second more.
        QVERIFY(ticks.wait(PanelTicker::intervalMs + 500));
        ticker.release(&second);
        QVERIFY(!ticker.isRunning());
    }

    void theClockStandsStillThroughAPause() {
        test::PanelRig rig;
        SessionManager& manager = *rig.sessionManager;
        const Date now = Date::now();
        MeetingSession running;
        // 3665.3 seconds are 61 minutes and 5.3 seconds, shown as 61:05. The moment is passed to
        // the clock, so no real time has to go by.
        running.startTime = now.addingSeconds(-3665.3);
        SessionManagerTestSeam::setSession(manager, running);
        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::recording);
        QCOMPARE(recordingClockText(manager, now), QStringLiteral("61:05"));

        // Paused 30 seconds ago: the clock shows the time at the pause, now and later.
        SessionManagerTestSeam::setIsPaused(manager, true);
        SessionManagerTestSeam::setPauseStartTime(manager, now.addingSeconds(-30));
        QCOMPARE(recordingClockText(manager, now), QStringLiteral("60:35"));
        // A pause 30 seconds ago leaves 3635.3 seconds, shown as 60:35, and asking 20 seconds
        // later must give the same.
        QCOMPARE(recordingClockText(manager, now.addingSeconds(20)), QStringLiteral("60:35"));
    }
};

NUVRA_TEST(PanelGroundTest)
#include "PanelGroundTest.moc"
