// The panel frames still to be built follow the session manager's phase and meeting as they change.
#include "SessionManagerTestSeam.h"
#include "SettingsScope.h"
#include "TestRunner.h"

#include "core/AppSettings.h"
#include "core/SecretServiceKeychain.h"
#include "engine/SessionManager.h"
#include "panels/CopilotPanel.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace nuvra;

namespace {

using FrameMaker = std::function<QWidget*(SessionManager&, AppSettings&)>;

// A missing label gives a text such as "<no titleLabel>", so the comparison fails with the label's
// name instead of the test crashing on a null pointer.
QString labelText(const QWidget* frame, const char* name) {
    const auto* label = frame->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

} // namespace

// Lets the maker function travel in a test data column. It stands outside the unnamed namespace
// because it specialises a Qt template at global scope.
Q_DECLARE_METATYPE(FrameMaker)

class PanelFramesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void framesFollowThePhaseAndTheMeeting_data() {
        QTest::addColumn<FrameMaker>("make");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("showsTitle");
        QTest::addColumn<bool>("elapsedOnlyWhileRecording");

        // The lambda is wrapped because a data column takes only its exact type. The frame is made
        // without a parent, and the test owns it.
        QTest::newRow("copilot panel") << FrameMaker([](SessionManager& manager, AppSettings& settings) {
            return new CopilotPanel(manager, settings);
        }) << QStringLiteral("CopilotPanel")
                                       << true << false;
    }

    void framesFollowThePhaseAndTheMeeting() {
        QFETCH(FrameMaker, make);
        QFETCH(QString, name);
        QFETCH(bool, showsTitle);
        QFETCH(bool, elapsedOnlyWhileRecording);

        // Declared before the settings, the manager and the frame, so the preferences and the
        // folder outlive all three.
        test::SettingsScope scope;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        AppSettings settings(scope.defaults(), std::make_shared<SecretServiceKeychain>());
        SessionManager::Environment environment;
        environment.defaults = scope.defaults();
        environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
        environment.temporaryFolder = folder.path();
        SessionManager manager(environment);

        // Set before the frame is made: the first title must be read while the frame is built, as
        // no change comes to announce it.
        MeetingSession before;
        before.title = QStringLiteral("Before");
        SessionManagerTestSeam::setSession(manager, before);

        std::unique_ptr<QWidget> frame(make(manager, settings));
        QCOMPARE(frame->objectName(), name);
        QCOMPARE(labelText(frame.get(), "phaseLabel"), QStringLiteral("idle"));
        if (showsTitle)
            QCOMPARE(labelText(frame.get(), "titleLabel"), QStringLiteral("Before"));
        else
            QVERIFY(!frame->findChild<QLabel*>(QStringLiteral("titleLabel")));
        // May be null for a row that does not require it. The frame is not shown in this test, so
        // isHidden is asked: isVisible would be false in any case.
        auto* elapsed = frame->findChild<QLabel*>(QStringLiteral("elapsedLabel"));
        if (elapsedOnlyWhileRecording)
            QVERIFY(elapsed && elapsed->isHidden());

        // Started 65 seconds ago: the clock shows a minute and five, then moves on by itself.
        MeetingSession running;
        running.title = QStringLiteral("Weekly sync");
        // The extra 0.2 seconds put the start clearly past the full second: 65.2 reads 01:05 and
        // turns to 01:06 after 0.8 seconds.
        running.startTime = Date::now().addingSeconds(-65.2);
        // The meeting comes before the phase, so the clock has its start time when the recording
        // begins.
        SessionManagerTestSeam::setSession(manager, running);
        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::recording);
        QCOMPARE(labelText(frame.get(), "phaseLabel"), QStringLiteral("recording"));
        if (showsTitle)
            QCOMPARE(labelText(frame.get(), "titleLabel"), QStringLiteral("Weekly sync"));
        if (elapsed) {
            QVERIFY(!elapsed->isHidden());
            const QString shown = elapsed->text();
            // A slow run may already have passed the next second, so both texts are accepted.
            QVERIFY2(shown == QStringLiteral("01:05") || shown == QStringLiteral("01:06"), qPrintable(shown));
            // Nothing is called in between; the text must change through the frame's own timer.
            QTRY_VERIFY_WITH_TIMEOUT(elapsed->text() != shown, 10000);
        }

        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::processing);
        QCOMPARE(labelText(frame.get(), "phaseLabel"), QStringLiteral("processing"));
        if (elapsedOnlyWhileRecording)
            QVERIFY(elapsed->isHidden());
    }
};

NUVRA_TEST(PanelFramesTest)
#include "PanelFramesTest.moc"
