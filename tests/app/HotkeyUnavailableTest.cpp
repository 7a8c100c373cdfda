// The global hot key without an X server (an offscreen platform, as on a Wayland-only desktop):
// no grab, one line in the log, and the application goes on.
#include "TestRunner.h"

#include "app/HotkeyManager.h"

#include <QGuiApplication>
#include <QTest>

using namespace nuvra;

namespace {

QStringList messages;

void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    messages.append(message);
}

} // namespace

class HotkeyUnavailableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registrationDoesNothing() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        HotkeyManager manager;
        QVERIFY(!manager.isAvailable());
        QVERIFY(!manager.onToggle());

        int toggles = 0;
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        manager.registerHotkey(40, 768, [&] { ++toggles; });
        manager.registerHotkey(46, 2816, manager.onToggle());
        qInstallMessageHandler(previous);

        QVERIFY(!manager.isRegistered());
        QVERIFY(manager.onToggle());
        QCOMPARE(messages, QStringList{QStringLiteral(
                               "[HotkeyManager] Global hot keys are not available on this desktop (X11 is "
                               "needed); use the menus or the tray.")});
        QCOMPARE(toggles, 0);
    }
};

NUVRA_TEST(HotkeyUnavailableTest)
#include "HotkeyUnavailableTest.moc"
