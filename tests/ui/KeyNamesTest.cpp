// The key-name table, the modifier masks and the written shortcuts split into key caps.
#include "TestRunner.h"

#include "ui/KeyNames.h"

#include <QTest>

using namespace nuvra;

// Each function ending in _data fills the rows that Qt Test feeds, one at a time, to the function
// named without that ending. Inside the class those names hide the functions under test, hence the
// nuvra:: in front of such calls.
class KeyNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyName_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("K") << 40 << QStringLiteral("K");
        // Zero is a real key code, so it cannot stand for a missing key.
        QTest::newRow("A is 0") << 0 << QStringLiteral("A");
        // A code without a name falls back to "Key" and its number, even a negative one, as the
        // last row shows.
        QTest::newRow("no entry") << 10 << QStringLiteral("Key10");
        QTest::newRow("Return has none") << 36 << QStringLiteral("Key36");
        QTest::newRow("grave accent") << 50 << QStringLiteral("`");
        QTest::newRow("backslash") << 42 << QStringLiteral("\\");
        QTest::newRow("space") << 49 << QStringLiteral("Space");
        QTest::newRow("F13") << 105 << QStringLiteral("F13");
        QTest::newRow("negative") << -1 << QStringLiteral("Key-1");
    }

    void keyName() {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(nuvra::keyName(code), name);
    }

    void theTableHasSixtyOneNames() {
        int named = 0;
        // Adds 1 for each code whose name differs from the fallback text. Adding or removing a
        // name in this range changes the total expected below.
        for (int code = 0; code < 256; ++code)
            named += nuvra::keyName(code) != QStringLiteral("Key%1").arg(code);
        QCOMPARE(named, 61);
    }

    void modifiers_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("mask");
        QTest::newRow("none") << Qt::KeyboardModifiers() << 0;
        QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << 256;
        QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << 512;
        QTest::newRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier) << 2048;
        QTest::newRow("meta") << Qt::KeyboardModifiers(Qt::MetaModifier) << 4096;
        // Masks add up: 256 for Ctrl and 512 for Shift make 768.
        QTest::newRow("ctrl shift") << (Qt::ControlModifier | Qt::ShiftModifier) << 768;
        QTest::newRow("meta alt") << (Qt::MetaModifier | Qt::AltModifier) << 6144;
        QTest::newRow("keypad ignored") << (Qt::KeypadModifier | Qt::ControlModifier) << 256;
        QTest::newRow("all four") << (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier |
                                      Qt::MetaModifier)
                                  << 6912;
    }

    void modifiers() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, mask);
        QCOMPARE(storedModifiers(modifiers), mask);
        // The mask has no place for the keypad flag, so the way back cannot restore it: keypad
        // with Ctrl is stored as 256 and returns as Ctrl alone.
        QCOMPARE(qtModifiers(mask), modifiers & ~Qt::KeypadModifier);
    }

    void virtualKeyCode_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("code"); // -1: none
        QTest::newRow("K") << int(Qt::Key_K) << 40;
        QTest::newRow("space") << int(Qt::Key_Space) << 49;
        // Return has a code although keyName has no name for it, so a missing name does not mean a
        // missing key.
        QTest::newRow("return") << int(Qt::Key_Return) << 36;
        QTest::newRow("tab") << int(Qt::Key_Tab) << 48;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 51;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 53;
        QTest::newRow("left") << int(Qt::Key_Left) << 123;
        QTest::newRow("up") << int(Qt::Key_Up) << 126;
        QTest::newRow("F1") << int(Qt::Key_F1) << 122;
        QTest::newRow("F13") << int(Qt::Key_F13) << 105;
        // Shift turns the 1 key into an exclamation mark in Qt, which must still lead to the code
        // of the key itself.
        QTest::newRow("shifted 1") << int(Qt::Key_Exclam) << 18;
        QTest::newRow("grave") << int(Qt::Key_QuoteLeft) << 50;
        // A modifier pressed alone gives no code.
        QTest::newRow("ctrl alone") << int(Qt::Key_Control) << -1;
        QTest::newRow("unknown") << int(Qt::Key_unknown) << -1;
    }

    void virtualKeyCode() {
        QFETCH(int, key);
        QFETCH(int, code);
        const std::optional<int> found = nuvra::virtualKeyCode(Qt::Key(key));
        QCOMPARE(found.value_or(-1), code);
        // The round trip starts from the code and does not ask for the row's own Qt key back,
        // because a plain and a shifted symbol can share one code. What must hold is that the key
        // qtKey picks leads to the same code again.
        if (code >= 0)
            QCOMPARE(nuvra::virtualKeyCode(qtKey(code)).value_or(-1), code);
    }

    void everyNamedCodeHasAQtKey() {
        for (int code = 0; code < 128; ++code) {
            // The fallback text marks a code without a name. A real name starting with "Key" would
            // be skipped here too.
            if (nuvra::keyName(code).startsWith(QLatin1String("Key")))
                continue;
            QVERIFY2(qtKey(code) != Qt::Key_unknown, qPrintable(nuvra::keyName(code)));
            // This also keeps the Qt keys distinct: if two named codes gave the same one, it could
            // lead back to only one of them and the other would fail.
            QCOMPARE(nuvra::virtualKeyCode(qtKey(code)).value_or(-1), code);
        }
        QCOMPARE(qtKey(10), Qt::Key_unknown);
    }

    void shortcutText_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("text");
        QTest::newRow("default hot key") << 40 << 768 << QStringLiteral("Ctrl+Shift+K");
        QTest::newRow("alt super space") << 49 << 6144 << QStringLiteral("Alt+Super+Space");
        // The written order is fixed and differs from the order of the mask values, where Shift
        // (512) comes before Alt (2048).
        QTest::newRow("all four in fixed order")
            << 40 << (256 + 512 + 2048 + 4096) << QStringLiteral("Ctrl+Alt+Shift+Super+K");
        // The fallback name is carried into the text, so a shortcut on an unnamed key is still
        // written out.
        QTest::newRow("unnamed key") << 36 << 256 << QStringLiteral("Ctrl+Key36");
    }

    void shortcutText() {
        QFETCH(int, code);
        QFETCH(int, mask);
        QFETCH(QString, text);
        QCOMPARE(nuvra::shortcutText(code, mask), text);
    }

    void shortcutDisplayParts_data() {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("ctrl shift k") << QStringLiteral("Ctrl+Shift+K") << QStringList{"Ctrl", "Shift", "K"};
        // The comma is a key here and gets a cap of its own; it does not separate parts.
        QTest::newRow("ctrl comma") << QStringLiteral("Ctrl+,") << QStringList{"Ctrl", ","};
        QTest::newRow("ctrl shift m") << QStringLiteral("Ctrl+Shift+M") << QStringList{"Ctrl", "Shift", "M"};
        QTest::newRow("spaces around plus")
            << QStringLiteral("Ctrl + Shift + K") << QStringList{"Ctrl", "Shift", "K"};
        QTest::newRow("alt super") << QStringLiteral("Alt+Super+Space")
                                   << QStringList{"Alt", "Super", "Space"};
        // Without a plus sign the text is split at its spaces.
        QTest::newRow("words") << QStringLiteral("Menu Bar") << QStringList{"Menu", "Bar"};
        // An empty text gives no parts at all, not one empty part, which would become a blank cap.
        QTest::newRow("empty") << QString() << QStringList();
    }

    void shortcutDisplayParts() {
        QFETCH(QString, shortcut);
        QFETCH(QStringList, parts);
        QCOMPARE(nuvra::shortcutDisplayParts(shortcut), parts);
    }
};

NUVRA_TEST(KeyNamesTest)
#include "KeyNamesTest.moc"
