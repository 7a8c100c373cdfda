// The stored key codes and masks as the X server knows them, on the codes that are easy to get
// wrong: the US layout's digit row is not in order, and the function keys are scattered.
#include "TestRunner.h"

#include "app/X11KeyMap.h"
#include "ui/KeyNames.h"

#include <QTest>

using namespace nuvra;

class X11KeyMapTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Letter rows expect the keysym of the lower-case letter. Code 0 is the A key, so a zero code
    // must not be taken to mean that there is no key.
    void keysyms_data() {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<qint64>("keysym"); // -1: none
        QTest::newRow("K") << qint64(40) << qint64('k');
        QTest::newRow("A") << qint64(0) << qint64('a');
        QTest::newRow("M") << qint64(46) << qint64('m');
        QTest::newRow("6 before 5") << qint64(22) << qint64('6');
        QTest::newRow("5") << qint64(23) << qint64('5');
        QTest::newRow("grave") << qint64(50) << qint64('`');
        QTest::newRow("Space") << qint64(49) << qint64(' ');
        QTest::newRow("Return") << qint64(36) << qint64(0xff0d);
        QTest::newRow("Escape") << qint64(53) << qint64(0xff1b);
        QTest::newRow("F1") << qint64(122) << qint64(0xffbe);
        QTest::newRow("F13") << qint64(105) << qint64(0xffca);
        QTest::newRow("F20") << qint64(90) << qint64(0xffd1);
        QTest::newRow("keypad Enter") << qint64(76) << qint64(0xff8d);
        QTest::newRow("up arrow") << qint64(126) << qint64(0xff52);
        // A code that already is an X keysym comes back unchanged: 0xff63 here, 0x1008ff81 in the
        // next row.
        QTest::newRow("Insert, stored under its symbol") << qint64(0xff63) << qint64(0xff63);
        QTest::newRow("XF86Tools (F13), under its symbol") << qint64(0x1008ff81) << qint64(0x1008ff81);
        QTest::newRow("ISO section key") << qint64(10) << qint64(-1);
        QTest::newRow("Ctrl key itself") << qint64(55) << qint64(-1);
        QTest::newRow("negative") << qint64(-1) << qint64(-1);
        // This is 2^32 + 40. Cut to 32 bits it would become 40, the code of K in the first row,
        // and pass for a real key.
        QTest::newRow("beyond 32 bits") << qint64(0x100000028LL) << qint64(-1);
    }

    void keysyms() {
        QFETCH(qint64, code);
        QFETCH(qint64, keysym);
        const std::optional<std::uint32_t> found = X11KeyMap::x11Keysym(code);
        // A missing keysym is flattened to -1. That can't be mistaken for a found one, because an
        // unsigned 32-bit value widened to qint64 is never negative.
        QCOMPARE(found ? qint64(*found) : qint64(-1), keysym);
    }

    // Whatever the shortcut recorder can store, the hot key can grab.
    void everyRecordableKeyHasASymbol() {
        // Codes that qtKey() doesn't know are skipped. For the rest it is enough that some keysym
        // exists; the rows of keysyms_data() check the values.
        for (int code = 0; code < 256; ++code) {
            if (qtKey(code) != Qt::Key_unknown)
                QVERIFY2(X11KeyMap::x11Keysym(code), qPrintable(QStringLiteral("key code %1").arg(code)));
        }
    }

    void modifiers_data() {
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<int>("x11");
        QTest::newRow("Ctrl+Shift") << qint64(768) << (4 | 1);
        QTest::newRow("Meta+Alt") << qint64(6144) << (64 | 8);
        // 7936 is 768 + 6144 + 1024, the masks of the two rows above plus one more bit, which must
        // add nothing to the X mask.
        QTest::newRow("all four") << qint64(7936) << (4 | 1 | 8 | 64);
        QTest::newRow("none") << qint64(0) << 0;
        QTest::newRow("Caps Lock and other bits ignored") << qint64(1024 | 128 | 256) << 4;
    }

    void modifiers() {
        QFETCH(qint64, mask);
        QTEST(int(X11KeyMap::x11ModifierMask(mask)), "x11");
    }
};

NUVRA_TEST(X11KeyMapTest)
#include "X11KeyMapTest.moc"
