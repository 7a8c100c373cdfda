// The Shortcuts tab: recording a combination stores it and posts "hotkeyChanged" once, Escape
// changes nothing, and a combination the hot key could not take is reported under the recorder.
// Keys go through the application as a user's would; the grab itself is the shell's and is tried
// on the X server in tests/app.
#include "NamedChild.h"
#include "SettingsRig.h"
#include "TestRunner.h"

#include "settings/ShortcutsSettingsTab.h"
#include "ui/KeyCapGroup.h"
#include "ui/ShortcutRecorderButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

constexpr int keyR = 15;

bool showTab(QWidget& tab) {
    tab.resize(640, 520);
    tab.show();
    return QTest::qWaitForWindowExposed(&tab);
}

} // namespace

class ShortcutsSettingsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordingStoresThePressAndPostsOnce() {
        SettingsRig rig;
        ShortcutsSettingsTab tab(rig.dependencies());
        QVERIFY(showTab(tab));
        QSignalSpy posted(&rig.notifications, &AppNotifications::hotkeyChanged);
        // What the shell does on the post: grab the combination now stored.
        QList<QPair<qint64, qint64>> registered;
        connect(&rig.notifications, &AppNotifications::hotkeyChanged, &tab, [&] {
            registered.append({rig.settings->hotkeyKeyCode(), rig.settings->hotkeyModifiers()});
        });
        ShortcutRecorderButton* recorder = namedChild<ShortcutRecorderButton>(tab, "hotkeyRecorder");
        QCOMPARE(recorder->keyCode(), 40);
        QCOMPARE(recorder->modifiers(), 768);

        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        QTest::keyClick(recorder, Qt::Key_R, Qt::MetaModifier | Qt::AltModifier);
        QCOMPARE(rig.settings->hotkeyKeyCode(), keyR);
        QCOMPARE(rig.settings->hotkeyModifiers(), 6144);
        QCOMPARE(posted.size(), 1);
        QCOMPARE(registered, (QList<QPair<qint64, qint64>>{{keyR, 6144}}));
        QVERIFY(namedChild<QLabel>(tab, "notRegisteredCaption")->isHidden());
        const auto reopened = rig.reopenedSettings();
        QCOMPARE(reopened->hotkeyKeyCode(), keyR);
        QCOMPARE(reopened->hotkeyModifiers(), 6144);

        // Escape ends recording without a change or a post.
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTest::keyClick(recorder, Qt::Key_Escape);
        QVERIFY(!recorder->isRecording());
        QCOMPARE(posted.size(), 1);
        QCOMPARE(rig.settings->hotkeyKeyCode(), keyR);

        // A change made elsewhere shows in the recorder and posts nothing from here.
        rig.settings->setHotkeyKeyCode(40);
        rig.settings->setHotkeyModifiers(768);
        QCOMPARE(recorder->keyCode(), 40);
        QCOMPARE(recorder->modifiers(), 768);
        QCOMPARE(posted.size(), 1);
    }

    void aCombinationNotRegisteredIsReported_data() {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("expected");
        QTest::newRow("held by another program") << true << QStringLiteral("could not be registered");
        QTest::newRow("no global keys on this desktop") << false << QStringLiteral("no global shortcuts");
    }

    void aCombinationNotRegisteredIsReported() {
        QFETCH(bool, available);
        QFETCH(QString, expected);
        SettingsRig rig;
        ShortcutsSettingsTab tab(rig.dependencies());
        QVERIFY(showTab(tab));
        QVERIFY(namedChild<QLabel>(tab, "notRegisteredCaption")->isHidden());
        // The shell's grab fails on the post.
        connect(&rig.notifications, &AppNotifications::hotkeyChanged, &tab, [&] {
            rig.hotkeys.available = available;
            rig.hotkeys.registered = false;
        });

        QTest::mouseClick(namedChild<ShortcutRecorderButton>(tab, "hotkeyRecorder"), Qt::LeftButton);
        QTest::keyClick(namedChild<ShortcutRecorderButton>(tab, "hotkeyRecorder"), Qt::Key_R,
                        Qt::MetaModifier | Qt::AltModifier);
        QVERIFY(namedChild<QLabel>(tab, "notRegisteredCaption")->isVisible());
        QVERIFY2(namedChild<QLabel>(tab, "notRegisteredCaption")->text().contains(expected),
                 qPrintable(namedChild<QLabel>(tab, "notRegisteredCaption")->text()));
        // The combination stays stored.
        QCOMPARE(rig.reopenedSettings()->hotkeyKeyCode(), keyR);

        // A later combination that takes clears it.
        rig.hotkeys.available = true;
        rig.hotkeys.registered = true;
        disconnect(&rig.notifications, nullptr, &tab, nullptr);
        QTest::mouseClick(namedChild<ShortcutRecorderButton>(tab, "hotkeyRecorder"), Qt::LeftButton);
        QTest::keyClick(namedChild<ShortcutRecorderButton>(tab, "hotkeyRecorder"), Qt::Key_K,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(namedChild<QLabel>(tab, "notRegisteredCaption")->isHidden());
    }

    void inAppRowsAreTheThreeFixedOnes() {
        SettingsRig rig;
        rig.settings->setHotkeyKeyCode(keyR);
        ShortcutsSettingsTab tab(rig.dependencies());
        QStringList labels;
        for (const QLabel* label : tab.findChildren<QLabel*>(QStringLiteral("shortcutLabel")))
            labels << label->text();
        QCOMPARE(labels, (QStringList{QStringLiteral("Search Meetings"), QStringLiteral("Open Settings"),
                                      QStringLiteral("Compact View")}));
        QList<QStringList> keys;
        for (const KeyCapGroup* caps : tab.findChildren<KeyCapGroup*>(QStringLiteral("shortcutKeys")))
            keys << caps->keys();
        QCOMPARE(keys, (QList<QStringList>{
                           {QStringLiteral("Ctrl"), QStringLiteral("F")},
                           {QStringLiteral("Ctrl"), QStringLiteral(",")},
                           {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("M")}}));
    }
};

NUVRA_TEST(ShortcutsSettingsTabTest)
#include "ShortcutsSettingsTabTest.moc"
