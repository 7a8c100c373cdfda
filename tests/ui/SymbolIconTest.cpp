// Symbols drawn from the bundled pictures: every one the windows name, in the colour asked for,
// and a circle for a name without a picture.
#include "TestRunner.h"

#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

using namespace nuvra;

namespace {

// How many pixels are drawn, and whether all of them are the given colour or white.
struct Coverage {
    int drawn = 0;
    // Counted within drawn, so it never exceeds it. A blank image also gives zero here, which is
    // why a check for zero means little unless drawn is checked too.
    int foreign = 0;
};

// Renders the icon at 48 by 48 and tests each solid pixel for lying on the straight line between
// the tint and white. The loops use the image's own size, so a pixmap delivered at another size is
// still scanned in full.
Coverage coverage(const QIcon& icon, const QColor& colour) {
    const QImage image = icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
    Coverage result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Soft outer edges are mostly transparent and are left out of both counts; only pixels
            // with alpha 200 or more are judged.
            if (qAlpha(pixel) < 200)
                continue;
            ++result.drawn;
            // The tint, white (the marks inside filled symbols) or a blend of the two at an edge.
            const int channels[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            const int tint[3] = {colour.red(), colour.green(), colour.blue()};
            int widest = 0;
            // Picks the channel with the most room between tint and white, since the mix is
            // measured most precisely there. For the tint (76, 199, 133) the rooms are 179, 56 and
            // 122, so red is used.
            for (int channel = 1; channel < 3; ++channel)
                widest = 255 - tint[channel] > 255 - tint[widest] ? channel : widest;
            // Share is 0 for pure tint and 1 for white. With the tint above, a pixel (165, 227,
            // 194) gives 89 / 179, about 0.5. A pure white tint has no room at all, so share is
            // set to 0 to avoid dividing by zero.
            const qreal share =
                255 - tint[widest] == 0 ? 0 : qreal(channels[widest] - tint[widest]) / (255 - tint[widest]);
            bool blend = share >= -0.1 && share <= 1.1;
            // Each channel must agree with the same share to within 24 levels. In the example
            // green should be about 227 and blue about 194, so the pixel passes; a grey (165, 165,
            // 165) fails on green.
            for (int channel = 0; channel < 3; ++channel)
                blend =
                    blend && qAbs(channels[channel] - (tint[channel] + share * (255 - tint[channel]))) < 24;
            result.foreign += !blend;
        }
    }
    return result;
}

} // namespace

class SymbolIconTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function, even a failed one, so a palette set by one test
    // does not leak into the next.
    void cleanup() { QApplication::setPalette(m_startPalette); }
    void initTestCase() { m_startPalette = QApplication::palette(); }

    void everyNamedSymbolIsDrawnInItsTint_data() {
        QTest::addColumn<QString>("symbol");
        for (const char* name :
             {"waveform", "waveform.path", "record.circle", "record.circle.fill", "checkmark.circle.fill",
              "circle", "calendar", "envelope", "ladybug", "text.magnifyingglass", "brain.head.profile",
              "exclamationmark.shield.fill", "arrow.up.right", "clock.badge.checkmark", "waveform.slash",
              "info.circle", "folder.badge.gearshape", "person.text.rectangle"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyNamedSymbolIsDrawnInItsTint() {
        QFETCH(QString, symbol);
        // Needed because an unknown name still yields a tinted circle, which would pass the colour
        // checks below.
        QVERIFY(SymbolIcon::hasBundledDrawing(symbol));
        const QColor green(0x4c, 0xc7, 0x85);
        const Coverage drawn = coverage(SymbolIcon::icon(symbol, green), green);
        QVERIFY2(drawn.drawn > 20, qPrintable(QString::number(drawn.drawn)));
        QCOMPARE(drawn.foreign, 0);
    }

    void everyBundledDrawingRenders() {
        SymbolIcon::applicationIcon(); // registers the bundled pictures
        const QStringList drawings =
            QDir(QStringLiteral(":/nuvra/symbols")).entryList({QStringLiteral("*.svg")});
        // Without a minimum, an empty listing would skip the loop and the test would pass.
        QVERIFY(drawings.size() >= 16);
        const QColor purple(0xad, 0x6b, 0xeb);
        for (const QString& file : drawings) {
            // Drops the four characters of ".svg", so "record.circle.svg" becomes "record.circle".
            const QString symbol = file.chopped(4);
            const Coverage drawn = coverage(SymbolIcon::icon(symbol, purple), purple);
            QVERIFY2(drawn.drawn > 20 && drawn.foreign == 0, qPrintable(symbol));
        }
    }

    void untintedPicturesFollowTheTextColour() {
        // No desktop theme offers this one, so the bundled picture is drawn in the text colour.
        QApplication::setPalette(NuvraTheme::darkPalette());
        const QIcon icon = SymbolIcon::icon(QStringLiteral("brain.head.profile"));
        const QColor darkText = NuvraTheme::darkPalette().color(QPalette::WindowText);
        QCOMPARE(coverage(icon, darkText).foreign, 0);
        // The icon made under the dark palette is kept on purpose: it must take the new text
        // colour when drawn again, not hold the one from its creation.
        QApplication::setPalette(NuvraTheme::lightPalette());
        const QColor lightText = NuvraTheme::lightPalette().color(QPalette::WindowText);
        QCOMPARE(coverage(icon, lightText).foreign, 0);
        QVERIFY(coverage(icon, lightText).drawn > 20);
    }

    void unknownSymbolDrawsACircle() {
        QVERIFY(!SymbolIcon::hasBundledDrawing(QStringLiteral("no.such.symbol")));
        const QColor blue(0, 0, 255);
        const Coverage drawn = coverage(SymbolIcon::icon(QStringLiteral("no.such.symbol"), blue), blue);
        const Coverage circle = coverage(SymbolIcon::icon(QStringLiteral("circle"), blue), blue);
        QVERIFY(drawn.drawn > 20);
        // Equal pixel counts stand in for equal shapes; the two images are not compared pixel by
        // pixel.
        QCOMPARE(drawn.drawn, circle.drawn);
    }

    void symbolNameTravelsWithTheWidget() {
        QWidget widget;
        // A widget without a tag reports an empty name, and so does a null pointer below.
        QCOMPARE(SymbolIcon::symbolOf(&widget), QString());
        SymbolIcon::tag(&widget, QStringLiteral("calendar"));
        QCOMPARE(SymbolIcon::symbolOf(&widget), QStringLiteral("calendar"));
        QCOMPARE(SymbolIcon::symbolOf(nullptr), QString());
    }

    void applicationIconIsTheAccentSquare() {
        const QIcon icon = SymbolIcon::applicationIcon();
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(64, 64));
        // A point near the left edge, halfway down, must be opaque and strongly red, while the
        // outermost corner must be fully transparent.
        const QRgb edge = image.pixel(4, 32);
        QVERIFY2(qRed(edge) > 200 && qGreen(edge) < 90 && qAlpha(edge) == 255, "the accent gradient");
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

private:
    QPalette m_startPalette;
};

NUVRA_TEST(SymbolIconTest)
#include "SymbolIconTest.moc"
