/*
 * Sets up what the library tests run against and lets them steer and watch work done on other
 * threads. The rig joins settings, a session manager and a search service that work on temporary
 * folders and a clock the test can move. A hold parks the service's worker on a semaphore, and the
 * console capture puts its own handler in front of Qt's message handler, gathering lines in a list
 * that a mutex guards. Screens are grabbed in both palettes, after which the earlier palette is
 * put back.
 */
#include "LibraryRig.h"

#include "MemoryKeychain.h"
#include "Waiting.h"

#include "library/MeetingSearchService.h"
#include "ui/NuvraTheme.h"

#include <QApplication>
#include <QDir>
#include <QMutex>
#include <QTest>
#include <QWidget>

namespace nuvra::test {

LibraryRig::LibraryRig(bool withVault)
    : now(QDate(2025, 3, 12), QTime(10, 0)) {
    settings = std::make_unique<AppSettings>(scope.defaults(), std::make_shared<MemoryKeychain>());
    if (withVault)
        settings->setVaultURL(QUrl::fromLocalFile(vault.vaultPath()));
    else
        settings->setVaultPath(folder.filePath(QStringLiteral("no-such-vault")));
    SessionManager::Environment environment;
    environment.defaults = scope.defaults();
    environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    environment.temporaryFolder = folder.path();
    sessionManager = std::make_unique<SessionManager>(std::move(environment));
    library = std::make_unique<MeetingSearchService>();
    // Reads the member at each call, so a test that moves `now` moves the service's time as well.
    library->setClock([this] { return now; });
}

// Defined here because the header only declares MeetingSearchService, and a unique_ptr needs the
// complete type to delete it.
LibraryRig::~LibraryRig() = default;

WorkerHold::WorkerHold(MeetingSearchService& service) {
    // The closure shares ownership of the semaphore, so the gate still exists if the worker
    // reaches it after the hold is gone.
    service.runInTurn([gate = m_gate] { gate->acquire(); });
}

void WorkerHold::release() {
    // The destructor calls this too; the flag makes a second call do nothing.
    if (!std::exchange(m_released, true))
        m_gate->release();
}

namespace {

// Lines come from the services' workers as well as the main thread.
QMutex capturedMutex;
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

void keepLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "nuvra.library") {
        const QMutexLocker lock(&capturedMutex);
        capturedLines.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

// The lines and the previous handler are shared by the whole process, so only one capture may live
// at a time: a second would take keepLine itself for the previous handler.
ConsoleLines::ConsoleLines() {
    clear();
    previousHandler = qInstallMessageHandler(keepLine);
}

ConsoleLines::~ConsoleLines() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

QStringList ConsoleLines::lines() const {
    const QMutexLocker lock(&capturedMutex);
    return capturedLines;
}

QStringList ConsoleLines::startingWith(const QString& start) const {
    QStringList found;
    for (const QString& line : lines()) {
        if (line.startsWith(start))
            found.append(line);
    }
    return found;
}

void ConsoleLines::clear() {
    const QMutexLocker lock(&capturedMutex);
    capturedLines.clear();
}

bool saveScreens(QWidget& widget, const QString& name) {
#ifdef NUVRA_SCREENSHOT_DIR
    const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder))
        return false;
    const QPalette before = QApplication::palette();
    const std::pair<QPalette, QString> looks[] = {{NuvraTheme::lightPalette(), QStringLiteral("light")},
                                                  {NuvraTheme::darkPalette(), QStringLiteral("dark")}};
    bool saved = true;
    for (const auto& [palette, look] : looks) {
        QApplication::setPalette(palette);
        // Lists lay their items out on a later turn of the event loop.
        (void)test::appearanceApplied();
        // The save stands before `&& saved`, so the dark picture is still attempted when the light
        // one failed.
        saved = widget.grab().save(folder + QStringLiteral("/%1-%2.png").arg(name, look), "PNG") && saved;
    }
    QApplication::setPalette(before);
    return saved;
#else
    Q_UNUSED(widget);
    Q_UNUSED(name);
    return true;
#endif
}

} // namespace nuvra::test
