// The crash-recovery offer of the whole application in the appearance the user has, measured in the
// pixels the window system shows (not a fresh rendering of the widget): at a start in the dark,
// chosen in Nuvra's settings or by the desktop's colour scheme, and when the appearance changes
// while the offer is up. Its ground is the window's and its texts and buttons stand out from it.
#include "ContentViewProbe.h"
#include "RecordingTestKit.h"
#include "SettingsScope.h"
#include "TestRunner.h"

#include "app/MainWindow.h"
#include "app/NuvraApp.h"
#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "core/MeetingSession.h"
#include "engine/CrashRecovery.h"
#include "engine/RecordingPermissions.h"
#include "meeting/ContentView.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>

using namespace nuvra;
using namespace nuvra::test;
using namespace Qt::StringLiterals;

namespace {

enum class Start { lightSetting, darkSetting, darkDesktop, darkAfterTheOffer };

// Answers the start's question about speech only once the test lets it, as a slow check of the
// speech model does; the start applies the appearance after that answer, so the offer can be on
// screen before it.
class SpeechGate : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

class HeldSpeechAnswer final : public RecordingPermissions {
public:
    SpeechGate gate;
    bool open = false;

    void letAnswer() {
        open = true;
        Q_EMIT gate.opened();
    }

    AuthorizationStatus speechRecognitionStatus() const override { return AuthorizationStatus::denied; }
    AuthorizationStatus microphoneStatus() const override { return AuthorizationStatus::authorized; }
    QCoro::Task<bool> requestMicrophoneAccess() override { co_return true; }
    QCoro::Task<AuthorizationStatus> requestSpeechAuthorization() override {
        if (!open)
            co_await qCoro(&gate, &SpeechGate::opened);
        co_return AuthorizationStatus::denied;
    }
};

// The desktop's settings portal, on a bus connection of its own as another process would have it.
class DesktopSchemePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;

    static QDBusConnection connection() {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"recovery-test-portal"_s);
    }

public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        if (nameSpace != "org.freedesktop.appearance"_L1 || key != "color-scheme"_L1)
            return QDBusVariant(QString());
        return QDBusVariant(scheme);
    }
};

// The pixels of a window as the window system shows them.
QImage shownPixels(QWidget* window) {
    return window->windowHandle()->screen()->grabWindow(window->winId()).toImage();
}

QRect areaIn(QWidget* window, QWidget* part) {
    return {part->mapTo(window, QPoint()), part->size()};
}

qreal strongestContrast(const QImage& image, const QRect& area, const QColor& against) {
    qreal strongest = 1;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, StyleKit::contrast(image.pixelColor(x, y), against));
    return strongest;
}

// The colour that covers most of an area: a button's face behind its text.
QColor commonest(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    return QColor::fromRgb(most);
}

} // namespace

Q_DECLARE_METATYPE(Start)

class RecoveryAppearanceTest : public QObject {
    Q_OBJECT

    DesktopSchemePortal m_portal;
    QString m_portalService;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "needs the test session's bus (tests/session/run)");
        m_portalService = u"com.nuvra.test.recoveryportal%1"_s.arg(QCoreApplication::applicationPid());
        QVERIFY(DesktopSchemePortal::connection().registerObject(u"/org/freedesktop/portal/desktop"_s,
                                                                 &m_portal, QDBusConnection::ExportAllSlots));
        QVERIFY(DesktopSchemePortal::connection().registerService(m_portalService));
    }

    void theOfferTakesTheAppearance_data() {
        QTest::addColumn<Start>("start");
        QTest::addColumn<bool>("switched");
        QTest::newRow("light") << Start::lightSetting << false;
        QTest::newRow("dark in the settings at start") << Start::darkSetting << false;
        QTest::newRow("dark desktop at start") << Start::darkDesktop << false;
        QTest::newRow("dark applied after the offer shows") << Start::darkAfterTheOffer << false;
        QTest::newRow("switched to dark while shown") << Start::lightSetting << true;
        QTest::newRow("switched to light while shown") << Start::darkSetting << true;
    }

    void theOfferTakesTheAppearance() {
        QFETCH(Start, start);
        QFETCH(bool, switched);
        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        {
            AppSettings stored(scope.defaults(), std::make_shared<MemoryKeychain>());
            stored.setHasCompletedOnboarding(true);
            stored.setAppearanceMode(start == Start::lightSetting  ? AppearanceMode::light
                                     : start == Start::darkDesktop ? AppearanceMode::system
                                                                   : AppearanceMode::dark);
        }
        m_portal.scheme = start == Start::darkDesktop ? 1 : 0;
        MeetingSession interrupted;
        interrupted.title = u"Quarterly planning"_s;
        UserDefaults defaults = scope.defaults();
        defaults.set(CrashRecovery::wasRecordingKey, true);
        defaults.set(CrashRecovery::sessionKey, interrupted.encode());
        const auto restore = qScopeGuard([] { QApplication::setPalette(NuvraTheme::lightPalette()); });

        NuvraApp::Options options;
        options.defaults = scope.defaults();
        options.environment.soundPlayer = std::make_shared<RecordingSoundPlayer>();
        auto permissions = std::make_shared<HeldSpeechAnswer>();
        if (start != Start::darkAfterTheOffer)
            permissions->letAnswer();
        options.environment.permissions = permissions;
        options.environment.debugLogPath = scope.path() + u"/debug.log"_s;
        options.appearancePortal = m_portalService;
        NuvraApp app(std::move(options));
        app.show();
        ContentView* content = app.mainWindow().contentView();
        QTRY_VERIFY_WITH_TIMEOUT(test::recoveryAlert(*content), 20000);
        QMessageBox* alert = test::recoveryAlert(*content);
        QVERIFY(QTest::qWaitForWindowExposed(alert, 20000));
        if (start == Start::darkAfterTheOffer) {
            QVERIFY(!NuvraTheme::isDark(QApplication::palette()));
            permissions->letAnswer();
        }
        bool dark = start != Start::lightSetting;
        if (switched) {
            // Once the start has applied its appearance, the user changes it while the offer is up.
            QTRY_COMPARE_WITH_TIMEOUT(NuvraTheme::isDark(QApplication::palette()), dark, 20000);
            dark = !dark;
            app.settings().setAppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        }
        const QPalette expected = dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette();
        const QColor window = expected.color(QPalette::Window);

        // The window system shows the new ground once the offer has been painted again.
        QImage image;
        QTRY_VERIFY2_WITH_TIMEOUT(
            StyleKit::contrast((image = shownPixels(alert)).pixelColor(2, 2), window) < 1.1,
            qPrintable(u"The offer's ground is %1 on screen where the window's is %2."_s.arg(
                image.pixelColor(2, 2).name(), window.name())),
            20000);
        const QColor ground = image.pixelColor(2, 2);
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            auto* label = alert->findChild<QLabel*>(QLatin1String(name));
            QVERIFY(label);
            const qreal contrast = strongestContrast(image, areaIn(alert, label), ground);
            QVERIFY2(contrast >= 4.5, qPrintable(u"%1: %2 to 1"_s.arg(QLatin1String(name)).arg(contrast)));
        }
        for (QAbstractButton* button : alert->buttons()) {
            const QRect area = areaIn(alert, button);
            // The button is found on the ground, and its title read on its face.
            const qreal outline = strongestContrast(image, area, ground);
            const QColor face = commonest(image, area.adjusted(2, 2, -2, -2));
            const qreal title = strongestContrast(image, area.adjusted(3, 3, -3, -3), face);
            QVERIFY2(outline >= 3 && title >= 4.5,
                     qPrintable(u"%1: %2 to 1 on the ground, its title %3 to 1 on its face %4"_s.arg(
                         button->text(), QString::number(outline), QString::number(title), face.name())));
        }

        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        QVERIFY(image.save(folder + u"/app-recovery-alert-%1.png"_s.arg(tag), "PNG"));
        QVERIFY(
            shownPixels(&app.mainWindow()).save(folder + u"/app-recovery-window-%1.png"_s.arg(tag), "PNG"));
    }
};

NUVRA_TEST(RecoveryAppearanceTest)
#include "RecoveryAppearanceTest.moc"
