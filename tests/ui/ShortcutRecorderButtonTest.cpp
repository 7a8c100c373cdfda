// The shortcut recorder with key presses sent through the application as a user's would be: into
// another control of the same window, past the application's own shortcuts.
#include "TestRunner.h"

#include "ui/KeyNames.h"
#include "ui/ShortcutRecorderButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace nuvra;

namespace {

// A window with the recorder (bound to the default hot key) and a text field that has the focus.
struct RecorderWindow {
    // Owns the field and the button as child widgets; the two pointers below only refer to them. A
    // test may delete the button early, since a deleted child takes itself off its parent's list.
    QWidget window;
    QLineEdit* field = nullptr;
    ShortcutRecorderButton* button = nullptr;
    // Counts the runs of the button's change action, which tells one stored shortcut from none and
    // from a repeat.
    int changes = 0;

    RecorderWindow() {
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        // 40 is the code for K, and 768 is 256 for Ctrl plus 512 for Shift. The action captures
        // this, so the struct has to stay where it was built.
        button = new ShortcutRecorderButton(
            40, 768, [this] { ++changes; }, &window);
        layout->addWidget(field);
        layout->addWidget(button);
        window.show();
        window.activateWindow();
        // With the focus here, the keys are aimed at the field and the button has to catch them on
        // their way.
        field->setFocus();
    }
};

} // namespace

// The tests click the button to start listening and then send keys to the text field instead. What
// the field holds afterwards shows which keys were swallowed and which went through, and the count
// of changes shows whether the action ran.
class ShortcutRecorderButtonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In the masks Ctrl is 256, Shift 512, and Alt with Super 6144, so all four make 256 + 512 +
    // 6144 = 6912. The text names them in the fixed order Ctrl, Alt, Shift, Super.
    void acceptedCombinationIsStored_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("text");
        QTest::newRow("ctrl shift K") << int(Qt::Key_K) << (Qt::ControlModifier | Qt::ShiftModifier) << 40
                                      << 768 << QStringLiteral("Ctrl+Shift+K");
        QTest::newRow("ctrl J") << int(Qt::Key_J) << Qt::KeyboardModifiers(Qt::ControlModifier) << 38 << 256
                                << QStringLiteral("Ctrl+J");
        QTest::newRow("meta alt space") << int(Qt::Key_Space) << (Qt::MetaModifier | Qt::AltModifier) << 49
                                        << 6144 << QStringLiteral("Alt+Super+Space");
        // Return has a code but no name for display, so it shows as "Key" and the code.
        QTest::newRow("ctrl return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                     << 36 << 256 << QStringLiteral("Ctrl+Key36");
        // With Ctrl held, Escape is a shortcut like others; pressed alone it ends the listening,
        // as plainKeysPassThroughAndEscapeEnds shows.
        QTest::newRow("ctrl escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                     << 53 << 256 << QStringLiteral("Ctrl+Key53");
        QTest::newRow("all four") << int(Qt::Key_K)
                                  << (Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier |
                                      Qt::ControlModifier)
                                  << 40 << 6912 << QStringLiteral("Ctrl+Alt+Shift+Super+K");
    }

    void acceptedCombinationIsStored() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, code);
        QFETCH(int, mask);
        QFETCH(QString, text);

        RecorderWindow recorder;
        // 2560 is the mask of no row above, so each row gives one mask signal. It is set before
        // the spies exist, which keeps the setter's own signal out of their counts.
        recorder.button->setModifiers(512 + 2048); // so that every row changes the mask
        QSignalSpy codeChanged(recorder.button, &ShortcutRecorderButton::keyCodeChanged);
        QSignalSpy maskChanged(recorder.button, &ShortcutRecorderButton::modifiersChanged);
        QTest::mouseClick(recorder.button, Qt::LeftButton);
        QVERIFY(recorder.button->isRecording());
        QCOMPARE(recorder.button->labelText(), QStringLiteral("Press shortcut…"));

        QTest::keyClick(recorder.field, Qt::Key(key), modifiers);
        QCOMPARE(recorder.button->keyCode(), code);
        QCOMPARE(recorder.button->modifiers(), mask);
        QCOMPARE(recorder.changes, 1);
        QVERIFY(!recorder.button->isRecording());
        QCOMPARE(recorder.button->labelText(), text);
        QCOMPARE(maskChanged.count(), 1);
        // The button starts with code 40, so the rows with K store the code it already has and
        // give no code signal, though the action still runs.
        QCOMPARE(codeChanged.count(), code == 40 ? 0 : 1);
        QVERIFY2(recorder.field->text().isEmpty(), "the combination is swallowed");

        // Listening has ended: a further combination changes nothing.
        QTest::keyClick(recorder.field, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(recorder.button->keyCode(), code);
        QCOMPARE(recorder.changes, 1);
    }

    // Keys the layout table has no code for are taken too, under the key symbol the keyboard gave,
    // and show as "Key" and that number; a modifier key alone still waits for the key.
    void keysWithoutACodeAreTakenByTheirSymbol_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("symbol");
        QTest::addColumn<int>("code");
        QTest::newRow("Insert") << int(Qt::Key_Insert) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0xff63
                                << 0xff63;
        QTest::newRow("Print") << int(Qt::Key_Print) << Qt::KeyboardModifiers(Qt::AltModifier) << 0xff61
                               << 0xff61;
        QTest::newRow("F13 as XF86Tools")
            << int(Qt::Key_Tools) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0x1008ff81 << 0x1008ff81;
        // The digit row and the keypad share Key_1; the keypad modifier and the native symbol tell
        // them apart.
        QTest::newRow("keypad 1, not the digit 1")
            << int(Qt::Key_1) << (Qt::ControlModifier | Qt::KeypadModifier) << 0xffb1 << 0xffb1;
        // The table does know this key, so its code 76 is stored rather than the symbol.
        QTest::newRow("keypad Enter keeps its code")
            << int(Qt::Key_Enter) << (Qt::ControlModifier | Qt::KeypadModifier) << 0xff8d << 76;
        // -1 marks a press after which nothing is stored and the button goes on listening.
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                    << 0xffe3 << -1;
    }

    void keysWithoutACodeAreTakenByTheirSymbol() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, symbol);
        QFETCH(int, code);

        RecorderWindow recorder;
        const int before = recorder.button->keyCode();
        QTest::mouseClick(recorder.button, Qt::LeftButton);
        QVERIFY(recorder.button->isRecording());
        // As the window system delivers it, with the native key symbol that QTest leaves out.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, 0, quint32(symbol), 0);
        // sendEvent delivers before it returns and does not take ownership, so an event on the
        // stack will do; postEvent would need one from the heap.
        QApplication::sendEvent(recorder.field, &press);
        if (code < 0) {
            QVERIFY(recorder.button->isRecording());
            QCOMPARE(recorder.button->keyCode(), before);
            QCOMPARE(recorder.changes, 0);
            return;
        }
        QVERIFY(!recorder.button->isRecording());
        QCOMPARE(recorder.button->keyCode(), code);
        QCOMPARE(recorder.changes, 1);
        // Only the end is compared, because the modifiers' names come before the key's.
        QVERIFY(recorder.button->labelText().endsWith(keyName(code)));
        // Codes from this bound up are key symbols, written in decimal: 0xff63 reads as
        // "Key65379".
        if (code >= firstKeySymbolCode)
            QCOMPARE(keyName(code), QStringLiteral("Key") + QString::number(code));
    }

    void plainKeysPassThroughAndEscapeEnds() {
        RecorderWindow recorder;
        QTest::mouseClick(recorder.button, Qt::LeftButton);
        // Shift alone does not make a combination, so the capital letter is typed into the field
        // like the plain one.
        QTest::keyClick(recorder.field, 'K', Qt::ShiftModifier);
        QTest::keyClick(recorder.field, 'a');
        QCOMPARE(recorder.field->text(), QStringLiteral("Ka"));
        QVERIFY(recorder.button->isRecording());
        // A press of a modifier alone is not yet a shortcut either.
        QTest::keyClick(recorder.field, Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(recorder.button->isRecording());

        // Escape without modifiers gives up: code, mask and label stay as they were, and the
        // action does not run.
        QTest::keyClick(recorder.field, Qt::Key_Escape);
        QVERIFY(!recorder.button->isRecording());
        QCOMPARE(recorder.button->keyCode(), 40);
        QCOMPARE(recorder.button->modifiers(), 768);
        QCOMPARE(recorder.changes, 0);
        QCOMPARE(recorder.button->labelText(), QStringLiteral("Ctrl+Shift+K"));
    }

    void secondClickStopsWithoutAChange() {
        RecorderWindow recorder;
        QSignalSpy recording(recorder.button, &ShortcutRecorderButton::isRecordingChanged);
        QTest::mouseClick(recorder.button, Qt::LeftButton);
        QTest::mouseClick(recorder.button, Qt::LeftButton);
        // One signal for the start and one for the stop.
        QCOMPARE(recording.count(), 2);
        QVERIFY(!recorder.button->isRecording());
        // A combination that would be stored if the button were still listening.
        QTest::keyClick(recorder.field, Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(recorder.button->keyCode(), 40);
        QCOMPARE(recorder.button->modifiers(), 768);
        QCOMPARE(recorder.changes, 0);
    }

    void noListeningOutlivesTheButton() {
        RecorderWindow recorder;
        QTest::mouseClick(recorder.button, Qt::LeftButton);
        // Hiding ends the listening too, so no unseen button goes on taking keys.
        recorder.button->hide();
        QVERIFY(!recorder.button->isRecording());

        // Destroyed while listening: a later key press must not reach it (the sanitizer would
        // report a use after free).
        recorder.button->show();
        QTest::mouseClick(recorder.button, Qt::LeftButton);
        QVERIFY(recorder.button->isRecording());
        delete recorder.button;
        QTest::keyClick(recorder.field, Qt::Key_J, Qt::ControlModifier);
        QTest::keyClick(recorder.field, Qt::Key_B);
        QCOMPARE(recorder.field->text(), QStringLiteral("b"));
        QCOMPARE(recorder.changes, 0);
    }

    // An owner may rebuild its controls, and delete the recorder, right in the change action.
    void ownerMayDeleteTheButtonInOnChange() {
        QWidget window;
        auto* field = new QLineEdit(&window);
        // Declared ahead and captured by reference, because the action is built before the
        // constructor has returned the address it needs.
        ShortcutRecorderButton* button = nullptr;
        const auto owned = std::make_shared<QString>(QStringLiteral("rebuilt"));
        QString seen;
        button = new ShortcutRecorderButton(
            40, 768,
            [&button, &seen, owned] {
                // This deletes the button while its own action is running. The captures are used
                // after that, so the button must keep the action alive, apart from itself, until
                // the call returns.
                delete button;
                button = nullptr;
                seen = *owned;
            },
            &window);
        window.show();
        field->setFocus();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_J, Qt::ControlModifier);
        // Null shows that the action ran, as nothing else resets the pointer.
        QVERIFY(!button);
        QCOMPARE(seen, QStringLiteral("rebuilt"));
        QTest::keyClick(field, Qt::Key_B);
        QCOMPARE(field->text(), QStringLiteral("b"));
    }

    void recordingWinsOverTheApplicationsShortcut() {
        RecorderWindow recorder;
        // Qt matches shortcuts against the active window, so without this wait the first press
        // could go unanswered.
        QVERIFY(QTest::qWaitForWindowActive(&recorder.window));
        // Declared after the recorder, so it is destroyed before the window that is its parent.
        // The other way round, the window would delete an object on the stack.
        QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), &recorder.window);
        shortcut.setContext(Qt::ApplicationShortcut);
        QSignalSpy activated(&shortcut, &QShortcut::activated);

        // Not listening, the application's shortcut acts as usual.
        QTest::keyClick(recorder.field, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        // Proves that the shortcut works, so that an unchanged count further down means the
        // recorder got the press first.
        QCOMPARE(activated.count(), 1);

        QTest::mouseClick(recorder.button, Qt::LeftButton);
        QTest::keyClick(recorder.field, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(recorder.button->keyCode(), 15);
        // 768 was stored already, so this press changes the code alone, and that is enough to run
        // the action.
        QCOMPARE(recorder.button->modifiers(), 768);
        QCOMPARE(recorder.changes, 1);
    }
};

NUVRA_TEST(ShortcutRecorderButtonTest)
#include "ShortcutRecorderButtonTest.moc"
