// The settings window: its six tabs in order over one settings store, stored values that no
// control can show written by none of them, and screenshots of every tab, light and dark.
#include "SettingsRig.h"
#include "TestRunner.h"

#include "core/ConsentStore.h"
#include "settings/AudioSettingsTab.h"
#include "settings/LiveChatDisclosureView.h"
#include "settings/SettingsView.h"
#include "ui/NuvraTheme.h"
#include "ui/Sheet.h"
#include "ui/ShortcutRecorderButton.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace nuvra;
using namespace nuvra::test;

class SettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_startPalette = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_startPalette); }

    void showsTheSixTabsInOrderOnGeneral() {
        SettingsRig rig;
        SettingsView view(rig.dependencies());
        QTabWidget* tabs = view.tabs();
        const QStringList titles{QStringLiteral("General"),      QStringLiteral("Audio"),
                                 QStringLiteral("AI"),           QStringLiteral("Shortcuts"),
                                 QStringLiteral("Integrations"), QStringLiteral("Privacy")};
        const QStringList symbols{
            QStringLiteral("gearshape"), QStringLiteral("waveform"), QStringLiteral("brain.head.profile"),
            QStringLiteral("keyboard"),  QStringLiteral("link"),     QStringLiteral("hand.raised")};
        QCOMPARE(tabs->count(), titles.size());
        for (int index = 0; index < tabs->count(); ++index) {
            QCOMPARE(tabs->tabText(index), titles[index]);
            QCOMPARE(SymbolIcon::symbolOf(tabs->widget(index)), symbols[index]);
            QVERIFY(!tabs->tabIcon(index).isNull());
        }
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->size(), QSize(640, 520));
    }

    // Escape and Ctrl+W close the window, as they close desktop dialogs; while the shortcut recorder
    // listens, Escape only ends its listening.
    void closesWithEscapeAndCtrlW_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void closesWithEscapeAndCtrlW() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        SettingsRig rig;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new SettingsView(rig.dependencies());
        layout->addWidget(view);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        if (key == Qt::Key_Escape) {
            view->tabs()->setCurrentIndex(3);
            auto* recorder = view->findChild<ShortcutRecorderButton*>();
            QVERIFY(recorder);
            QTest::mouseMove(recorder);
            QTest::mouseClick(recorder, Qt::LeftButton);
            QVERIFY(recorder->isRecording());
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                            Qt::Key_Escape);
            QVERIFY(!recorder->isRecording());
            QVERIFY(window.isVisible());
        }
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(focus, Qt::Key(key), modifiers);
        QTRY_VERIFY(!window.isVisible());
    }

    void openingEveryTabWritesNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("text size above the slider") << "textSizeMultiplier" << QVariant(2.0);
        QTest::newRow("text size below the slider") << "textSizeMultiplier" << QVariant(0.5);
        QTest::newRow("text size between steps") << "textSizeMultiplier" << QVariant(1.25);
        QTest::newRow("silence below the stepper") << "silenceStopSeconds" << QVariant(qint64(15));
        QTest::newRow("silence between steps") << "silenceStopSeconds" << QVariant(qint64(45));
        QTest::newRow("silence above the stepper") << "silenceStopSeconds" << QVariant(qint64(900));
        QTest::newRow("locale not offered") << "speechLanguage" << QVariant(QStringLiteral("xx-YY"));
        QTest::newRow("device not connected")
            << "selectedMicID" << QVariant(QStringLiteral("no-such-device"));
        QTest::newRow("hot key without a modifier it shows") << "hotkeyModifiers" << QVariant(qint64(1));
        QTest::newRow("hot key code without a name") << "hotkeyKeyCode" << QVariant(qint64(250));
        QTest::newRow("vault that is gone")
            << "vaultPathDisplay" << QVariant(QStringLiteral("/no/such/vault"));
        QTest::newRow("audio folder that is gone")
            << "audioStoragePath" << QVariant(QStringLiteral("/no/such"));
        QTest::newRow("dark appearance") << "appearanceMode" << QVariant(QStringLiteral("dark"));
        QTest::newRow("crash reports off") << "crashReportingEnabled" << QVariant(false);
    }

    void openingEveryTabWritesNothing() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        SettingsRig rig;
        UserDefaults defaults = rig.settings->defaults();
        defaults.set(key, stored);
        // The folder row and the sound switch read their neighbours too.
        defaults.set("audioRecordingEnabled", true);
        // The store as the next run reads it.
        rig.settings = rig.reopenedSettings();
        const QByteArray before = rig.scope.settingsFileContents();

        {
            SettingsView view(rig.dependencies());
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QVERIFY(visitEveryTab(view));
        }
        QCOMPARE(rig.scope.settingsFileContents(), before);
        QCOMPARE(rig.settings->defaults().object(key), stored);
    }

    void screenshots() {
        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        SettingsRig rig;
        recordRecordingConsent(rig.settings->defaults());
        acknowledgeLiveChat(rig.settings->defaults());
        rig.settings->setAudioRecordingEnabled(true);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
            const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            SettingsView view(rig.dependencies());
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QVERIFY(visitEveryTab(view));
            for (int index = 0; index < view.tabs()->count(); ++index) {
                view.tabs()->setCurrentIndex(index);
                QTest::qWait(50);
                const QString name = view.tabs()->tabText(index).toLower();
                QVERIFY(view.grab().save(QStringLiteral("%1/settings-%2-%3.png").arg(folder, name, scheme),
                                         "PNG"));
            }
            LiveChatDisclosureView disclosure(displayName(rig.settings->aiProvider()), false, {},
                                              rig.settings->defaults());
            disclosure.resize(560, 520);
            disclosure.show();
            QVERIFY(QTest::qWaitForWindowExposed(&disclosure));
            QVERIFY(disclosure.grab().save(
                QStringLiteral("%1/live-chat-disclosure-%2.png").arg(folder, scheme), "PNG"));
        }
    }

private:
    QPalette m_startPalette;
};

NUVRA_TEST(SettingsViewTest)
#include "SettingsViewTest.moc"
