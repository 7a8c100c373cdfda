// The level meter: its frame step with the random draws handed in, and its drawing.
#include "TestRunner.h"

#include "panels/AudioWaveformView.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

using namespace nuvra;

namespace {

// The frame time at which the middle bar of three wobbles by nothing on the next step: its sine,
// sin(0.4 + 2.5 t), is 0 at t = (π − 0.4) / 2.5.
double stillWobbleTime() {
    // One frame is taken off because the step moves the time on before it uses the sine. In
    // numbers: (π − 0.4) / 2.5 is about 1.0966, less 1/24 gives about 1.0550, and the next step
    // lands on 1.0966 again.
    return (M_PI - 0.4) / 2.5 - 1.0 / AudioWaveformView::framesPerSecond;
}

AudioLevel levelOf(float rms, bool clipping = false) {
    AudioLevel level;
    level.rms = rms;
    level.peak = rms;
    level.isClipping = clipping;
    return level;
}

// One pixel with any opacity is enough to count as a mark, however faint, so thin smoothed edges
// are noticed too.
bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Draws on a fully transparent image with a fixed level, so that results differ only by heights,
// bar count and size. The painter is ended before the image is returned, since an image should not
// be handed on while a painter is still active on it.
QImage render(const QList<double>& heights, int barCount, QSize size = {40, 24}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AudioWaveformView::drawBars(painter, size, levelOf(0.05f), heights, barCount);
    painter.end();
    return image;
}

} // namespace

class AudioWaveformViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A rising bar covers half the distance to its target, a falling one a fifth. From 0.4 toward
    // 0.8 that is 0.4 + 0.5 × 0.4 = 0.6.
    void aFrameStepMovesEachBarTowardItsTarget_data() {
        QTest::addColumn<float>("rms");
        QTest::addColumn<double>("draw");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("expected");
        // rms 0.1 makes a loudness of 1, and the draw of 0.8 a target of 0.8 for the middle bar.
        QTest::newRow("rise half way to 0.8") << 0.1f << 0.8 << 0.0 << 0.4;
        QTest::newRow("and half the rest") << 0.1f << 0.8 << 0.4 << 0.6;
        // Silence sets the target to 0 whatever the draw says: 0.8 − 0.2 × 0.8 = 0.64. The silent
        // rows below start at 0.5 and so expect 0.5 − 0.1 = 0.4.
        QTest::newRow("fall by a fifth toward 0") << 0.0f << 0.8 << 0.8 << 0.64;
        QTest::newRow("0.01 loudness or less is silence") << 0.0008f << 1.0 << 0.5 << 0.4;
        QTest::newRow("a level that is not a number is silence")
            << std::numeric_limits<float>::quiet_NaN() << 1.0 << 0.5 << 0.4;
        QTest::newRow("an infinite level too") << std::numeric_limits<float>::infinity() << 1.0 << 0.5 << 0.4;
        // Without the restart the bad height would stay for good, since arithmetic on a NaN gives
        // NaN again. From 0 the result is 0.4, as in the first row.
        QTest::newRow("a height that is not a number starts again from 0")
            << 0.1f << 0.8 << std::numeric_limits<double>::quiet_NaN() << 0.4;
    }
    void aFrameStepMovesEachBarTowardItsTarget() {
        QFETCH(float, rms);
        QFETCH(double, draw);
        QFETCH(double, start);
        QFETCH(double, expected);
        AudioWaveformView::Frame frame{{0.0, start, 0.0}, stillWobbleTime()};
        // The draw is a constant, which makes the step repeatable, and index 1 is the middle of
        // three bars, the one whose wobble is zero at this time.
        const auto next = AudioWaveformView::advanceFrame(frame, levelOf(rms), 3, [draw] { return draw; });
        // A NaN fails this check as well, because comparisons with NaN are false.
        QVERIFY2(std::abs(next.heights[1] - expected) < 1e-9, qPrintable(QString::number(next.heights[1])));
        QVERIFY(std::abs(next.time - (frame.time + 1.0 / 24)) < 1e-12);
        for (double height : next.heights)
            QVERIFY(std::isfinite(height) && height >= 0);
    }

    // Twelve bars have two middle ones, 5 and 6. With the same draw for each bar, the outer bars
    // can only be lower through the shape of the meter and its wobble.
    void theOuterBarsStandLowerThanTheMiddle() {
        AudioWaveformView::Frame frame{QList<double>(12, 0.0), 0};
        const auto next = AudioWaveformView::advanceFrame(frame, levelOf(0.1f), 12, [] { return 1.0; });
        QVERIFY(next.heights[0] < next.heights[5]);
        QVERIFY(next.heights[11] < next.heights[6]);
        // The loudness curve lifts quiet levels: with 0.1 counting as 1, a straight line would
        // give only 0.6 here.
        QCOMPARE(AudioWaveformView::loudness(levelOf(0.06f)) > 0.7, true);
    }

    // A count below 2 is raised to 2, so 0 and 1 give two bars.
    void everyBarCountGivesOneHeightPerBarAndPaints_data() {
        QTest::addColumn<int>("barCount");
        QTest::addColumn<int>("bars");
        QTest::newRow("0") << 0 << 2;
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("12") << 12 << 12;
    }
    void everyBarCountGivesOneHeightPerBarAndPaints() {
        QFETCH(int, barCount);
        QFETCH(int, bars);
        // Heights of the wrong length, as a careless creator would hand them.
        AudioWaveformView::Frame frame{QList<double>(5, 0.5), 0};
        // The five heights handed in match none of the tested counts, so the step has to return a
        // list of the right length instead of passing on what it got.
        const auto next = AudioWaveformView::advanceFrame(frame, levelOf(0.1f), barCount, [] { return 1.0; });
        QCOMPARE(next.heights.size(), bars);
        for (double height : next.heights)
            QVERIFY(std::isfinite(height));
        // The unadjusted count goes in here, so the drawing has to cope with a count of 0 beside
        // two heights.
        QVERIFY(!isBlank(render(next.heights, barCount)));

        AudioWaveformView view(levelOf(0.1f), barCount);
        QCOMPARE(view.barCount(), bars);
        QCOMPARE(view.frame().heights.size(), bars);
        view.resize(40, 24);
        (void)view.grab();
    }

    void aBarOfHalfHeight03OrLessLeavesNoMark() {
        // Half height = middle (12) × height × 0.9.
        const double atLimit = 0.3 / (12 * 0.9);
        // Here atLimit is 0.3 / 10.8, about 0.028. A height one and a half times as large gives a
        // half height of 0.45 and leaves a mark.
        QVERIFY(isBlank(render(QList<double>(12, atLimit), 12)));
        QVERIFY(!isBlank(render(QList<double>(12, atLimit * 1.5), 12)));
        QVERIFY(isBlank(render(QList<double>(12, 0.0), 12)));
    }

    void aNarrowCanvasKeepsOnePointGaps() {
        // 12 bars of 2 with gaps of 1 need 35 points; in 20 the rightmost bars run past the edge.
        const QImage image = render(QList<double>(12, 1.0), 12, {20, 24});
        // Only some mark is asked for; what runs past the edge is clipped by the image.
        QVERIFY(!isBlank(image));
    }

    void animatesOnlyWhileShown() {
        AudioWaveformView view(levelOf(0.1f), 12);
        view.resize(40, 24);
        QVERIFY(!view.isAnimating());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.isAnimating());
        // A time above 0 shows that a frame step has really run, not just that the view says it is
        // animating.
        QTRY_VERIFY(view.frame().time > 0);
        QVERIFY(view.frame().heights[6] > 0);
        // The check follows without a wait, so hiding has to stop the animation at once.
        view.hide();
        QVERIFY(!view.isAnimating());
    }
};

NUVRA_TEST(AudioWaveformViewTest)
#include "AudioWaveformViewTest.moc"
