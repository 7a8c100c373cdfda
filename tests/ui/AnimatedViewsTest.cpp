// The theme's repeating motion, sampled while it runs: the pulse, the breathing symbol and the
// drifting background, which must also never catch a click meant for the controls above it.
#include "TestRunner.h"
#include "Waiting.h"

#include "ui/AtmosphericBackground.h"
#include "ui/BreathingIcon.h"
#include "ui/NuvraTheme.h"
#include "ui/RecordingPulse.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;

class AnimatedViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QApplication::setPalette(m_startPalette); }
    void initTestCase() { m_startPalette = QApplication::palette(); }

    void pulseRingGrowsAndFadesThenStartsOver() {
        RecordingPulse pulse;
        QVERIFY(!pulse.isPulsing());
        QCOMPARE(pulse.ringScale(), 1.0);
        QCOMPARE(pulse.ringOpacity(), 0.6);
        pulse.show();
        QVERIFY(pulse.isPulsing());

        // Sampled as the event loop turns, until a cycle has started again at the dot's size.
        qreal previousScale = 1;
        int samples = 0;
        int restarts = 0;
        QString fault;
        const auto sample = [&] {
            const qreal scale = pulse.ringScale();
            const qreal opacity = pulse.ringOpacity();
            if (scale < 1 || scale > 2.2)
                fault = QStringLiteral("scale %1").arg(scale);
            if (opacity < 0 || opacity > 0.6)
                fault = QStringLiteral("opacity %1").arg(opacity);
            // Growth and fading go together: a larger ring is always a fainter one.
            if (qAbs((scale - 1) / 1.2 + opacity / 0.6 - 1) >= 1e-6)
                fault = QStringLiteral("scale %1 with opacity %2").arg(scale).arg(opacity);
            if (scale < previousScale)
                ++restarts;
            previousScale = scale;
            return !fault.isEmpty() || (++samples >= 40 && restarts >= 1);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(sample(), "a cycle starts again at the dot's size", 20000);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void breathingStaysBetweenFaintAndSoft() {
        BreathingIcon icon(QStringLiteral("waveform"), NuvraTheme::accent(), 24);
        QCOMPARE(SymbolIcon::symbolOf(&icon), QStringLiteral("waveform"));
        QCOMPARE(icon.iconOpacity(), 0.15);
        icon.show();
        QVERIFY(icon.breathing());
        qreal lowest = 1;
        qreal highest = 0;
        int samples = 0;
        // Sampled as the event loop turns, until the symbol has breathed.
        const auto sample = [&] {
            lowest = qMin(lowest, icon.iconOpacity());
            highest = qMax(highest, icon.iconOpacity());
            return ++samples >= 40 && highest > lowest;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sample(), 20000);
        QVERIFY(lowest >= 0.15);
        QVERIFY(highest <= 0.4);
        QVERIFY2(highest > lowest, "the symbol breathes");
    }

    void backgroundLetsClicksThroughAndKeepsDriftingAcrossAppearances() {
        QApplication::setPalette(NuvraTheme::lightPalette());
        QWidget page;
        page.resize(300, 200);
        auto* button = new QPushButton(QStringLiteral("Start"), &page);
        button->setGeometry(100, 80, 100, 40);
        auto* background = new AtmosphericBackground(&page);
        background->setGeometry(page.rect());
        background->raise();
        QSignalSpy clicked(button, &QPushButton::clicked);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(background->animate());

        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(150, 100));
        QCOMPARE(clicked.count(), 1);

        const qreal swingBefore = background->swing();
        QApplication::setPalette(NuvraTheme::darkPalette());
        QTRY_VERIFY_WITH_TIMEOUT(NuvraTheme::isDark(background->palette()), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(background->swing() != swingBefore, 5000);
        QVERIFY(background->animate());
        QVERIFY(background->swing() >= 0 && background->swing() <= 1);
    }

    // A window left minimised or hidden all day must not keep the main thread drawing what nobody
    // sees; shown again, the drift goes on.
    void backgroundStandsStillWhileItsWindowIsNotSeen() {
        QWidget page;
        page.resize(300, 200);
        auto* background = new AtmosphericBackground(&page);
        background->setGeometry(page.rect());
        int paints = 0;
        PaintCounter counter(background, paints);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY_WITH_TIMEOUT(background->swing() > 0, 5000);

        for (const bool minimise : {true, false}) {
            if (minimise)
                page.showMinimized();
            else
                page.hide();
            QTRY_VERIFY(minimise ? page.isMinimized() : !page.isVisible());
            // A paint asked for before is done with.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const qreal swing = background->swing();
            paints = 0;
            // Long enough for the axis to have moved several steps anywhere in its swing, and past
            // any step the background had set its timer for.
            QVERIFY(test::outlastTimersOf(2500));
            QCOMPARE(background->swing(), swing);
            QCOMPARE(paints, 0);
            page.showNormal();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QTRY_VERIFY_WITH_TIMEOUT(background->swing() != swing, 5000);
        }
    }

private:
    // Counts the paintings a widget gets.
    class PaintCounter : public QObject {
    public:
        PaintCounter(QWidget* widget, int& count)
            : m_count(count) {
            widget->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++m_count;
            return false;
        }

    private:
        int& m_count;
    };

    QPalette m_startPalette;
};

NUVRA_TEST(AnimatedViewsTest)
#include "AnimatedViewsTest.moc"
