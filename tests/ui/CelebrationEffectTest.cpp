// The celebration's particles and its one burst.
#include "TestRunner.h"

#include "ui/CelebrationEffect.h"
#include "ui/NuvraTheme.h"

#include <QTest>

using namespace nuvra;

class CelebrationEffectTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void particlesSpreadEvenlyInFiveColours() {
        CelebrationEffect effect;
        const QList<CelebrationEffect::Particle>& particles = effect.particles();
        QCOMPARE(particles.size(), 10);
        const QList<QColor> colours{NuvraTheme::accent(), NuvraTheme::accentDeep(), NuvraTheme::green(),
                                    NuvraTheme::teal(), NuvraTheme::purple()};
        for (int index = 0; index < particles.size(); ++index) {
            QCOMPARE(particles.at(index).id, index);
            // Ten particles 36 degrees apart close the circle: the last stands at 324, one step
            // short of the first.
            QCOMPARE(particles.at(index).angle, index * 36.0);
            // The five colours go round twice, so particles 0 and 5, which lie opposite each
            // other, share one.
            QCOMPARE(particles.at(index).color, colours.at(index % 5));
        }
        QVERIFY(!effect.animate());
        QCOMPARE(effect.opacity(), 0.85);
        // Until the burst starts a particle sits at the centre, whatever distance it has drawn.
        QCOMPARE(effect.offset(particles.at(3)), QPointF(0, 0));
    }

    void distancesAndSizesStayInTheirRanges() {
        // Distance and size are drawn at random, so one particle would say little about the
        // bounds; many draws make a value outside them likely to show.
        for (int draw = 0; draw < 2000; ++draw) {
            const CelebrationEffect::Particle particle = CelebrationEffect::makeParticle(draw);
            QVERIFY(particle.distance >= 40 && particle.distance <= 80);
            QVERIFY(particle.size >= 5 && particle.size <= 9);
        }
    }

    void twoEffectsDrawDifferently() {
        CelebrationEffect first;
        CelebrationEffect second;
        bool differ = false;
        for (int index = 0; index < 10; ++index) {
            QCOMPARE(first.particles().at(index).angle, second.particles().at(index).angle);
            QCOMPARE(first.particles().at(index).color, second.particles().at(index).color);
            // Angle and colour follow from the index and must agree; only distance and size may
            // vary. One difference among the twenty values is enough, so a chance match in some of
            // them does not fail the test.
            differ = differ ||
                     first.particles().at(index).distance != second.particles().at(index).distance ||
                     first.particles().at(index).size != second.particles().at(index).size;
        }
        QVERIFY(differ);
    }

    void theBurstEndsInvisibleAtTheParticlesEndPoints() {
        CelebrationEffect effect;
        effect.show();
        QVERIFY(effect.animate());
        // Waits for the end of the burst, as the values compared below are those of progress 1.
        QTRY_COMPARE_WITH_TIMEOUT(effect.progress(), 1.0, 5000);
        QCOMPARE(effect.opacity(), 0.0);
        QCOMPARE(effect.scale(), 0.3);
        const CelebrationEffect::Particle right = effect.particles().at(0);
        // Particle 5 stands at 5 * 36 = 180 degrees, straight left, so its x offset is minus its
        // distance and the sum below comes to zero. The tolerance is for the sine and cosine of a
        // half turn, which floating point does not give exactly.
        const CelebrationEffect::Particle left = effect.particles().at(5);
        QCOMPARE(effect.offset(right), QPointF(right.distance, 0));
        QVERIFY(qAbs(effect.offset(left).x() + left.distance) < 1e-9);
        QVERIFY(qAbs(effect.offset(left).y()) < 1e-9);
        // Nothing is drawn once it has burst.
        const QImage image = effect.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts pixels with any alpha at all, so even a faint remnant fails.
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) != 0;
        QCOMPARE(drawn, 0);
    }
};

NUVRA_TEST(CelebrationEffectTest)
#include "CelebrationEffectTest.moc"
