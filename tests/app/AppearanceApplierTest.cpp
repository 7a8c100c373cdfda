// The appearance applier on an offscreen application, with a settings portal of the test's own
// on the test session's bus standing in for the desktop's.
#include "TestRunner.h"

#include "app/AppearanceApplier.h"
#include "ui/NuvraTheme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;

namespace {

// The portal has a connection of its own, as a real one would be another process: signals then
// travel through the bus like the desktop's.
QDBusConnection portalConnection() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
}

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;

public Q_SLOTS:
    // The value comes wrapped twice, as older portals send it.
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

public:
    void announce(uint value) {
        scheme = value;
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.Settings"),
                                                 QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(value));
        portalConnection().send(signal);
    }
};

// A call of the test's own on the application's bus connection to the portal's name. The bus keeps
// the order of what one connection sends and of what it hands another: once the answer is in,
// whatever the portal announced before it has reached the application, and so have the answers to
// the application's own earlier calls there; and what they lead to has run.
bool busRoundTrip(const QString& service) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusPendingCall answer = QDBusConnection::sessionBus().asyncCall(call);
    if (!QTest::qWaitFor([&answer] { return answer.isFinished(); }, 10000))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

bool looksDark() {
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

class AppearanceApplierTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "needs the test session's bus (tests/session/run)");
        m_service = QStringLiteral("com.nuvra.test.portal%1").arg(QCoreApplication::applicationPid());
        QVERIFY(portalConnection().isConnected());
        QVERIFY(portalConnection().registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                  &m_portal, QDBusConnection::ExportAllSlots));
        QVERIFY(portalConnection().registerService(m_service));
        m_startPalette = QApplication::palette();
    }

    void cleanup() { QApplication::setPalette(m_startPalette); }

    void lightAndDarkSetTheirPalettes() {
        AppearanceApplier applier(m_service);
        QSignalSpy darkChanged(&applier, &AppearanceApplier::darkChanged);
        applier.apply(AppearanceMode::dark);
        QVERIFY(looksDark());
        QVERIFY(applier.isDark());
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 NuvraTheme::darkPalette().color(QPalette::Window));
        QVERIFY(NuvraTheme::darkPalette().color(QPalette::Text).lightness() > 200);
        applier.apply(AppearanceMode::light);
        QVERIFY(!looksDark());
        QVERIFY(!applier.isDark());
        QCOMPARE(darkChanged.count(), 2);
    }

    void systemFollowsTheDesktop() {
        m_portal.scheme = 1;
        AppearanceApplier applier(m_service);
        QSignalSpy darkChanged(&applier, &AppearanceApplier::darkChanged);
        applier.apply(AppearanceMode::system);
        QTRY_VERIFY_WITH_TIMEOUT(applier.isDark(), 10000);
        QVERIFY(looksDark());

        m_portal.announce(2);
        QTRY_VERIFY_WITH_TIMEOUT(!applier.isDark(), 10000);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 NuvraTheme::lightPalette().color(QPalette::Window));

        // A chosen appearance is kept whatever the desktop says meanwhile.
        applier.apply(AppearanceMode::dark);
        m_portal.announce(2);
        QVERIFY(busRoundTrip(m_service));
        QVERIFY(applier.isDark());
        QVERIFY(looksDark());

        // No preference: Nuvra's light palette.
        m_portal.announce(0);
        applier.apply(AppearanceMode::system);
        QTRY_VERIFY_WITH_TIMEOUT(!applier.isDark(), 10000);
        QVERIFY(QApplication::palette() == NuvraTheme::lightPalette());
    }

    // A desktop with no portal, or one that names no preference, gets the light palette of Nuvra's
    // own, not the toolkit's stock grey one the application started with.
    void withoutAPreferenceSystemIsNuvrasLight() {
        QVERIFY(m_startPalette.color(QPalette::Window) != NuvraTheme::lightPalette().color(QPalette::Window));
        AppearanceApplier applier(
            QStringLiteral("com.nuvra.test.nobody%1").arg(QCoreApplication::applicationPid()));
        applier.apply(AppearanceMode::dark);
        applier.apply(AppearanceMode::system);
        QVERIFY(!applier.isDark());
        QVERIFY(QApplication::palette() == NuvraTheme::lightPalette());
        // The desktop's answer (none) arrives later and changes nothing.
        QVERIFY(
            busRoundTrip(QStringLiteral("com.nuvra.test.nobody%1").arg(QCoreApplication::applicationPid())));
        QVERIFY(QApplication::palette() == NuvraTheme::lightPalette());
    }

private:
    FakePortal m_portal;
    QString m_service;
    QPalette m_startPalette;
};

NUVRA_TEST(AppearanceApplierTest)
#include "AppearanceApplierTest.moc"
