/*
 * Builds a ContentView with everything it needs, and takes it apart without leaving a recording
 * loop behind. The constructor puts settings, session manager and recording actions over temporary
 * storage. recordOnStandIns() may then replace the manager and the actions with a pair that can
 * record; makeView() and makeMainWindow() hand those objects to the view, so they come after it.
 * The destructor lets a stop in progress finish, ends a running recording and waits for its loops.
 * The free functions supply a sample meeting, test rows, geometry, a corner measurement and
 * screenshots.
 */
#include "ContentViewRig.h"

#include "RecordingTestKit.h"
#include "StandInEnvironment.h"
#include "Waiting.h"

#include "core/ConsentStore.h"
#include "engine/CrashRecovery.h"
#include "ui/NuvraTheme.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QGraphicsEffect>
#include <QImage>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nuvra::test {

// The session manager and the recording actions are built in this order because the actions take
// the manager by reference. The window makers capture this rig, which they can do because it can
// be neither copied nor moved.
ContentViewRig::ContentViewRig() {
    settings = std::make_unique<AppSettings>(scope.defaults(), std::make_shared<MemoryKeychain>());
    upcomingMeetings = std::make_unique<UpcomingMeetings>(calendar, *settings);
    SessionManager::Environment environment;
    environment.defaults = scope.defaults();
    environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    environment.temporaryFolder = folder.path();
    sessionManager = std::make_unique<SessionManager>(std::move(environment));
    recording = std::make_unique<RecordingActions>(*sessionManager, *settings, notifications);
    for (const AppWindow window : {AppWindow::compact, AppWindow::meetingHistory, AppWindow::settings}) {
        windows.setMaker(window, [this, window]() -> QWidget* {
            // Noted on creation, so a test can tell which windows were asked for even after they
            // have closed and deleted themselves.
            openedWindows.append(WindowDirectory::identifier(window));
            auto* made = new QWidget;
            made->setAttribute(Qt::WA_DeleteOnClose);
            made->resize(200, 100);
            return made;
        });
    }
}

// audio is set in recordOnStandIns(), so without it there are no recording loops to wait for.
ContentViewRig::~ContentViewRig() {
    if (!audio || !sessionManager) {
        recording.reset();
        return;
    }
    // A stop started by a button may still be finishing; a recording still running is ended as
    // quitting would. Its loops end on a later turn of the event loop than the stop.
    (void)QTest::qWaitFor([this] { return sessionManager->phase() != SessionManager::Phase::processing; },
                          10000);
    // A recording whose set-up is still opening its parts is stopped once they are handed over, so
    // that the loops it starts are the ones waited for below.
    if (sessionManager->phase() == SessionManager::Phase::recording)
        (void)waitForRecordingSetUp();
    // Collected while the manager still exists, because the last wait below runs after it is gone.
    const auto loops = recordingLoops(*sessionManager);
    if (sessionManager->phase() == SessionManager::Phase::recording)
        QCoro::waitFor(sessionManager->stopRecording(*settings));
    // The actions refer to the manager and so go before it.
    recording.reset();
    sessionManager.reset();
    (void)QTest::qWaitFor([&] { return allEnded(loops); }, 5000);
}

// Both permissions and devices come from the environment, which is fixed when the manager is
// built; hence a new manager rather than a change to the old one. The actions are dropped first,
// since they refer to the manager being replaced.
void ContentViewRig::recordOnStandIns(std::chrono::milliseconds crashCopyInterval) {
    audio = std::make_shared<FakeAudioSystem>();
    SessionManager::Environment environment = standInEnvironment(
        audio, scope.defaults(), folder,
        [this](const std::shared_ptr<ScriptedRecognitionEngine>& made) { recognizer = made; });
    environment.crashRecoveryInterval = crashCopyInterval;
    recording.reset();
    sessionManager = std::make_unique<SessionManager>(std::move(environment));
    recording = std::make_unique<RecordingActions>(*sessionManager, *settings, notifications);
}

// Keeps the event loop turning for up to 15 seconds until the capture, the audio feed and the
// transcript task all exist.
bool ContentViewRig::waitForRecordingSetUp() const {
    return QTest::qWaitFor(
        [this] {
            return sessionManager->audioCapture() && sessionManager->audioFeedTask() &&
                   sessionManager->transcriptTask();
        },
        15000);
}

void ContentViewRig::giveConsent() {
    recordRecordingConsent(scope.defaults());
}

void ContentViewRig::completeOnboarding() {
    settings->setHasCompletedOnboarding(true);
}

// Writes two entries, the mark that a recording was running and the encoded session;
// hasCrashCopy() looks at the second alone.
void ContentViewRig::storeCrashCopy(const QByteArray& copy) {
    UserDefaults defaults = scope.defaults();
    defaults.set(CrashRecovery::wasRecordingKey, true);
    defaults.set(CrashRecovery::sessionKey, copy);
}

bool ContentViewRig::hasCrashCopy() const {
    return scope.defaults().contains(CrashRecovery::sessionKey);
}

std::unique_ptr<ContentView> ContentViewRig::makeView() {
    return std::make_unique<ContentView>(*sessionManager, *settings, library, *upcomingMeetings,
                                         notifications, oauth, audio, *recording, windows, scope.defaults());
}

// The window takes ownership of its central widget, hence the release(). A size below the minimum
// is raised to it by resize().
std::unique_ptr<QMainWindow> ContentViewRig::makeMainWindow(QSize size) {
    auto window = std::make_unique<QMainWindow>();
    window->menuBar()->addMenu(QStringLiteral("File"));
    window->menuBar()->addMenu(QStringLiteral("Help"));
    window->setCentralWidget(makeView().release());
    window->setMinimumSize(700, 500);
    window->resize(size);
    return window;
}

// The start is a fixed moment, but the utterance ids are new with each call, so two results are
// not identical.
MeetingSession interruptedMeeting() {
    MeetingSession session;
    session.title = QStringLiteral("Quarterly planning");
    session.startTime = Date::fromSecondsSinceReference(800000000);
    session.utterances.append(
        {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Let's begin."), 2.0});
    session.utterances.append(
        {QUuid::createUuid(), QStringLiteral("Speaker 2"), QStringLiteral("Budget first."), 95.5});
    return session;
}

// A test using these rows fetches "phase". A phase added to the enum needs its row here by hand.
void addRowForEveryPhase() {
    using Phase = SessionManager::Phase;
    QTest::addColumn<Phase>("phase");
    QTest::newRow("idle") << Phase::idle;
    QTest::newRow("ready") << Phase::ready;
    QTest::newRow("recording") << Phase::recording;
    QTest::newRow("processing") << Phase::processing;
    QTest::newRow("review") << Phase::review;
}

// `ancestor` has to be a parent of `widget`, directly or further up, as mapTo() requires.
QRect rectIn(const QWidget* widget, const QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint()), widget->size());
}

// Adds up how much of the top left corner is uncovered and solves the area formula for r. With r =
// 10 about 21.46 pixels are uncovered, and the root of 21.46 / 0.2146 gives 10 again.
double paintedCornerRadius(QWidget& panel) {
    QImage pixels(panel.size(), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    QGraphicsEffect* shadow = panel.graphicsEffect();
    if (shadow)
        shadow->setEnabled(false);
    // Empty flags leave out the child widgets and the window background, which would otherwise
    // fill the corners.
    panel.render(&pixels, QPoint(), QRegion(), QWidget::RenderFlags());
    if (shadow)
        shadow->setEnabled(true);
    // The fill, see-through as it may be, counts as covered.
    const double covered = qAlpha(pixels.pixel(pixels.width() / 2, pixels.height() / 2));
    // A centre without paint gives no fill to measure against, and would mean dividing by zero
    // below.
    if (covered <= 0)
        return 0;
    // Half the shorter side keeps the square to one corner.
    const int side = std::min(pixels.width(), pixels.height()) / 2;
    double uncovered = 0;
    // Partly covered edge pixels count in proportion: with a fill of alpha 128, a pixel of alpha
    // 64 is half uncovered.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            uncovered += 1.0 - qAlpha(pixels.pixel(x, y)) / covered;
    return std::sqrt(uncovered / (1.0 - std::numbers::pi / 4.0));
}

// The palette belongs to the whole application, so the one in force before is put back after both
// pictures. False means that the folder or a picture could not be written.
bool saveScreens(QWidget& window, const QString& name) {
    const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder))
        return false;
    const QPalette before = QApplication::palette();
    for (const auto& [palette, mode] : {std::pair{NuvraTheme::lightPalette(), QStringLiteral("light")},
                                        std::pair{NuvraTheme::darkPalette(), QStringLiteral("dark")}}) {
        QApplication::setPalette(palette);
        (void)test::appearanceApplied();
        const QString file =
            folder + QStringLiteral("/") + name + QStringLiteral("-") + mode + QStringLiteral(".png");
        if (!window.grab().save(file, "PNG"))
            return false;
    }
    QApplication::setPalette(before);
    return true;
}

} // namespace nuvra::test
