// Key caps laid out and drawn from the parts of a written shortcut.
#include "TestRunner.h"

#include "ui/KeyCapGroup.h"
#include "ui/KeyNames.h"

#include <QImage>
#include <QTest>

using namespace nuvra;

class KeyCapGroupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void capsStandInOrderThreeApart() {
        KeyCapGroup group(shortcutDisplayParts(QStringLiteral("Ctrl+Shift+K")));
        QCOMPARE(group.keys(), (QStringList{"Ctrl", "Shift", "K"}));
        // The widget is never shown and no layout sizes it, so it takes its preferred size before
        // the caps are measured.
        group.resize(group.sizeHint());
        const QList<QRectF> caps = group.capRects();
        QCOMPARE(caps.size(), 3);
        // The right edge of a QRectF is its left plus its width, so the difference is the gap
        // itself, without the one-pixel shift of QRect.
        for (int index = 1; index < caps.size(); ++index)
            QCOMPARE(caps.at(index).left() - caps.at(index - 1).right(), 3.0);
        QVERIFY(caps.first().left() >= 0);
        QVERIFY(caps.last().right() <= group.width());
        // Each cap is its text padded 6 across and 3 down.
        const QFontMetricsF metrics(group.font());
        QCOMPARE(caps.at(2).width(), metrics.horizontalAdvance(QStringLiteral("K")) + 12);
        QCOMPARE(caps.at(2).height(), metrics.height() + 6);

        // Drawn: every cap shows, the gaps between them stay empty.
        QImage image(group.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise fill the gaps
        // and hide the difference checked below.
        group.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int middle = int(caps.first().center().y());
        for (const QRectF& cap : caps)
            QVERIFY(qAlpha(image.pixel(cap.center().toPoint())) > 0);
        // Half of the gap of 3 is 1.5, so this pixel lies midway between the first two caps.
        QCOMPARE(qAlpha(image.pixel(int(caps.at(0).right() + 1.5), middle)), 0);
    }

    void rightToLeftReversesTheRow() {
        KeyCapGroup group({QStringLiteral("Ctrl"), QStringLiteral("F")});
        group.setLayoutDirection(Qt::RightToLeft);
        group.resize(group.sizeHint());
        const QList<QRectF> caps = group.capRects();
        // The rectangles keep the order of the keys, not of the screen: index 0 is still Ctrl, now
        // the rightmost cap.
        QVERIFY(caps.at(0).left() > caps.at(1).right());
    }
};

NUVRA_TEST(KeyCapGroupTest)
#include "KeyCapGroupTest.moc"
