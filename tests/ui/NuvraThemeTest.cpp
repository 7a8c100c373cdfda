// The theme's named values, the appearance-following ones on real palettes, and the card and glow
// as they come out in pixels.
#include "TestRunner.h"

#include "ui/AmbientGlow.h"
#include "ui/CardFrame.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <algorithm>

using namespace nuvra;

namespace {

// Checks the theme's palettes and colours by value, and the glow, the cards and a menu by the
// pixels they paint. Glow and cards are rendered into transparent images, so that alpha shows what
// the widget itself painted; menu text is judged by contrast against its own row. Tests of live
// widgets set the application palette and run the event loop before they look. The palette in
// force at the start is kept once and put back after every test, so one appearance does not leak
// into the next.
bool near(const QColor& color, qreal red, qreal green, qreal blue) {
    // Half a step of an 8-bit channel is 0.5/255, about 0.00196, so a value rounded to 8 bits
    // still passes while one off by a whole step, 0.0039, fails.
    constexpr qreal tolerance = 0.002;
    return qAbs(color.redF() - red) < tolerance && qAbs(color.greenF() - green) < tolerance &&
           qAbs(color.blueF() - blue) < tolerance;
}

// What the widget paints itself, without the window's background under it.
QImage grabbed(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised data; without the fill, the alpha of pixels the widget
    // leaves alone would mean nothing.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground, which render() includes by default and
    // which would put the window colour behind rounded corners and faded edges.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // pixel() hands out the stored value, so the colours must not be premultiplied here: pure blue
    // at half opacity would otherwise read as a blue of 128.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Widgets that exist already take a new application palette from the event loop.
void showAppearance(const QPalette& palette) {
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
}

// The strongest contrast of any pixel of `area` against the area's background (its left edge).
qreal strongestContrast(const QImage& image, const QRect& area) {
    // One pixel in from the left, at half height; the measure holds as long as nothing but
    // background is painted there.
    const QColor background = image.pixelColor(area.left() + 1, area.center().y());
    // A colour has a contrast of 1 with itself, so an area of one flat colour returns 1.
    qreal strongest = 1;
    // QRect's bottom() and right() are the last row and column inside it, hence <= in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, StyleKit::contrast(image.pixelColor(x, y), background));
    return strongest;
}

} // namespace

class NuvraThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_startPalette = QApplication::palette(); }
    // Runs after each test and each data row, also when a check has failed and returned early,
    // which code at the end of a test would not.
    void cleanup() { QApplication::setPalette(m_startPalette); }

    // These rows also feed disabledMenuItemsAreDimmer, which puts the row name, light or dark,
    // into its picture's file name.
    void bothAppearancesSetEveryRole_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << NuvraTheme::lightPalette() << false;
        QTest::newRow("dark") << NuvraTheme::darkPalette() << true;
    }

    void bothAppearancesSetEveryRole() {
        QFETCH(QPalette, palette);
        QFETCH(bool, dark);
        QCOMPARE(NuvraTheme::isDark(palette), dark);
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                // NoRole has a number below NColorRoles but stands for no colour, so there is
                // nothing to set for it.
                if (role == QPalette::NoRole)
                    continue;
                // isBrushSet asks whether the palette sets the role itself. An unset role still
                // returns some colour, so looking at colours would not find the gap.
                QVERIFY2(palette.isBrushSet(group, QPalette::ColorRole(role)),
                         qPrintable(QStringLiteral("group %1, role %2").arg(int(group)).arg(role)));
            }
        }
        // The bevel shades step down from Light to Shadow, and in the dark none of them is anywhere
        // near the text, which the toolkit's light defaults were.
        const QList<QPalette::ColorRole> shades{QPalette::Light, QPalette::Midlight, QPalette::Mid,
                                                QPalette::Dark, QPalette::Shadow};
        // Compares neighbours, starting at 1 so that index - 1 exists. Equal shades pass.
        for (qsizetype index = 1; index < shades.size(); ++index)
            QVERIFY(StyleKit::luminance(palette.color(shades.at(index - 1))) >=
                    StyleKit::luminance(palette.color(shades.at(index))));
        if (dark) {
            for (const auto role : shades)
                QVERIFY(StyleKit::contrast(palette.color(role), palette.color(QPalette::Text)) > 3);
        }
        // Disabled text reads at most half as strongly as enabled text, and the etch the style draws
        // under it stands out less than the text itself.
        const QColor base = palette.color(QPalette::Base);
        // Both sides are measured against the same Base colour, so the comparison depends on the
        // two text colours alone.
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            QVERIFY(StyleKit::contrast(palette.color(QPalette::Disabled, role), base) <=
                    StyleKit::contrast(palette.color(QPalette::Active, role), base) / 2);
        }
        QVERIFY(StyleKit::contrast(palette.color(QPalette::Disabled, QPalette::Light), base) <
                StyleKit::contrast(palette.color(QPalette::Disabled, QPalette::Text), base));
    }

    // A disabled menu item, as the style draws it, is visibly dimmer than an enabled one: its text's
    // contrast against the menu is at most half.
    void disabledMenuItemsAreDimmer_data() { bothAppearancesSetEveryRole_data(); }

    void disabledMenuItemsAreDimmer() {
        QFETCH(QPalette, palette);
        showAppearance(palette);
        QMenu menu;
        // Both items carry the same words, so a difference in contrast comes from how the style
        // draws the two states.
        QAction* enabled = menu.addAction(QStringLiteral("Search Meetings..."));
        QAction* disabled = menu.addAction(QStringLiteral("Search Meetings..."));
        disabled->setEnabled(false);
        // popup() returns at once, where exec() would hold the test until the menu closed.
        menu.popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QImage image = menu.grab().toImage();
        // save() creates no folders, so the folder has to be there first; if it could not be made,
        // the save fails the test.
        QDir().mkpath(QStringLiteral(NUVRA_SCREENSHOT_DIR));
        QVERIFY(image.save(QStringLiteral(NUVRA_SCREENSHOT_DIR "/menu-disabled-item-%1.png")
                               .arg(QString::fromUtf8(QTest::currentDataTag()))));
        // actionGeometry is in the menu's coordinates, which are also those of the grabbed picture
        // at a device pixel ratio of 1.
        const qreal enabledContrast = strongestContrast(image, menu.actionGeometry(enabled));
        const qreal disabledContrast = strongestContrast(image, menu.actionGeometry(disabled));
        QVERIFY2(enabledContrast > 4.5, qPrintable(QString::number(enabledContrast)));
        // With the enabled item at 12, the disabled one may reach 6.
        QVERIFY2(disabledContrast <= enabledContrast / 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(disabledContrast).arg(enabledContrast)));
        menu.close();
    }

    // Slots 0 to 3 need the exact label. Another case, a trailing space, a name or an empty label
    // lands in slot 4, which it shares with "Speaker 5", so the label is neither trimmed nor
    // folded.
    void speakerColorFollowsTheRawLabel_data() {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<int>("slot");
        QTest::newRow("you") << QStringLiteral("You") << 0;
        QTest::newRow("speaker 2") << QStringLiteral("Speaker 2") << 1;
        QTest::newRow("speaker 3") << QStringLiteral("Speaker 3") << 2;
        QTest::newRow("speaker 4") << QStringLiteral("Speaker 4") << 3;
        QTest::newRow("speaker 5") << QStringLiteral("Speaker 5") << 4;
        QTest::newRow("lower-case you") << QStringLiteral("you") << 4;
        QTest::newRow("trailing space") << QStringLiteral("Speaker 2 ") << 4;
        QTest::newRow("a given name") << QStringLiteral("Alice") << 4;
        QTest::newRow("empty") << QString() << 4;
    }

    void speakerColorFollowsTheRawLabel() {
        QFETCH(QString, speaker);
        QFETCH(int, slot);
        QCOMPARE(NuvraTheme::speakerSlot(speaker), slot);
        QCOMPARE(NuvraTheme::speakerColor(speaker), NuvraTheme::speakerPalette().at(slot));
    }

    void namedColoursHaveTheirValues() {
        // Five entries answer to slots 0 to 4; checked first, so that at(0) and at(4) stay within
        // the list.
        QCOMPARE(NuvraTheme::speakerPalette().size(), 5);
        QVERIFY(near(NuvraTheme::speakerPalette().at(0), 0.4, 0.64, 0.95));
        QVERIFY(near(NuvraTheme::speakerPalette().at(4), 0.4, 0.75, 0.72));
        QVERIFY(near(NuvraTheme::accent(), 1.0, 0.23, 0.19));
        QVERIFY(near(NuvraTheme::accentDeep(), 0.84, 0.19, 0.16));
        QCOMPARE(NuvraTheme::recordingRed(), NuvraTheme::accent());
        QVERIFY(near(NuvraTheme::teal(), 0.28, 0.78, 0.74));
        QCOMPARE(NuvraTheme::categoryColor(0), NuvraTheme::blue());
        QCOMPARE(NuvraTheme::categoryColor(1), NuvraTheme::green());
        QCOMPARE(NuvraTheme::categoryColor(2), NuvraTheme::purple());

        const QGradientStops stops = NuvraTheme::accentGradient(100).stops();
        QCOMPARE(stops.first().second, NuvraTheme::accent());
        QCOMPARE(stops.last().second, NuvraTheme::accentDeep());

        const QPalette light = NuvraTheme::lightPalette();
        // rgb() leaves alpha out, so this compares the tint and the next line the opacity.
        QCOMPARE(NuvraTheme::cardFill(light).rgb(), light.color(QPalette::WindowText).rgb());
        // In 8 bits 0.035 becomes 9/255, about 0.0353; the tolerance of 0.004 is just over one
        // such step.
        QVERIFY(qAbs(NuvraTheme::cardFill(light).alphaF() - 0.035) < 0.004);
        QVERIFY(qAbs(NuvraTheme::cardStroke(light).alphaF() - 0.08) < 0.004);
        QVERIFY(qAbs(NuvraTheme::subtleFill(light).alphaF() - 0.03) < 0.004);
    }

    void windowBackgroundFollowsTheAppearance() {
        // Made before the appearance changes and given no palette of its own, so the colours below
        // reach it through the application.
        QWidget widget;
        showAppearance(NuvraTheme::lightPalette());
        QVERIFY(near(NuvraTheme::windowBackground(widget.palette()), 0.973, 0.969, 0.957));
        showAppearance(NuvraTheme::darkPalette());
        QVERIFY(near(NuvraTheme::windowBackground(widget.palette()), 0.031, 0.031, 0.039));
        QCOMPARE(NuvraTheme::background(widget.palette()), NuvraTheme::windowBackground(true));

        // A high-contrast dark appearance: black window, white text.
        QPalette contrast;
        // Set by hand rather than by the theme, so isDark has to judge the colours themselves.
        contrast.setColor(QPalette::Window, Qt::black);
        contrast.setColor(QPalette::WindowText, Qt::white);
        QVERIFY(NuvraTheme::isDark(contrast));
        QVERIFY(!NuvraTheme::isDark(NuvraTheme::lightPalette()));
    }

    void glowIsStrongerInTheLight() {
        showAppearance(NuvraTheme::lightPalette());
        AmbientGlow glow(QColor(0, 0, 255), 50);
        glow.show();
        // At least twice the 50 passed in, which leaves that much room on either side of the
        // centre.
        QVERIFY(glow.width() >= 100);
        QCOMPARE(glow.centerOpacity(), 0.45);
        QImage image = grabbed(glow);
        const QPoint centre = image.rect().center();
        // An opacity of 0.45 is 0.45 × 255 = 114.75, so an alpha near 115.
        QVERIFY2(qAbs(qAlpha(image.pixel(centre)) - 115) <= 4,
                 qPrintable(QString::number(qAlpha(image.pixel(centre)))));
        // Fully faded at the corner and at the middle of the left side, so no cut edge shows
        // there.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(0, centre.y())), 0);

        // The appearance changes while the glow is shown: it repaints with the dark opacity.
        showAppearance(NuvraTheme::darkPalette());
        QCOMPARE(glow.centerOpacity(), 0.25);
        image = grabbed(glow);
        // 0.25 × 255 = 63.75, so an alpha near 64.
        QVERIFY(qAbs(qAlpha(image.pixel(centre)) - 64) <= 4);
    }

    void cardShowsTheAccentBarOnlyWithAnAccent() {
        showAppearance(NuvraTheme::lightPalette());
        CardFrame plain;
        CardFrame accented(QColor(0, 0, 255));
        QCOMPARE(plain.contentsMargins(), QMargins(16, 16, 16, 16));
        // The cards are neither shown nor laid out, so they get their size here. At 200 by 80, row
        // 40 is half way down and row 79 is the last.
        for (CardFrame* card : {&plain, &accented})
            card->resize(200, 80);

        const QImage withBar = grabbed(accented);
        const QImage without = grabbed(plain);
        const QRgb bar = withBar.pixel(1, 40);
        QVERIFY2(qBlue(bar) > 200 && qRed(bar) < 60 && qAlpha(bar) > 150,
                 "the bar shows at the leading edge");
        // A limit of 40 lets a faint card fill through but not the bar, whose alpha is above 150.
        QVERIFY2(qAlpha(withBar.pixel(8, 40)) < 40, "the bar is 3 wide");
        QVERIFY2(qAlpha(without.pixel(1, 40)) < 40, "no bar without an accent");
        // The outer corners follow the card's rounding.
        QCOMPARE(qAlpha(withBar.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(withBar.pixel(0, 79)), 0);

        // Right to left, the leading edge is the right one: column 1 of 200 mirrors to 199 - 1 =
        // 198.
        accented.setLayoutDirection(Qt::RightToLeft);
        const QImage mirrored = grabbed(accented);
        QVERIFY(qBlue(mirrored.pixel(198, 40)) > 200);
        QVERIFY(qAlpha(mirrored.pixel(1, 40)) < 40);
    }

private:
    QPalette m_startPalette;
};

NUVRA_TEST(NuvraThemeTest)
#include "NuvraThemeTest.moc"
