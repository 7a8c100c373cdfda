#pragma once

#include "MeetingVault.h"
#include "SettingsScope.h"

#include "core/AppSettings.h"
#include "engine/SessionManager.h"

#include <QDateTime>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QWidget;

namespace nuvra {
class MeetingSearchService;
}

// The library windows' surroundings: preferences in a temporary folder, a real settings store (keys
// in memory) whose notes folder is a temporary vault, a real session manager that never records, the
// one library service the views share, and a clock the test moves, which dates its scans.
namespace nuvra::test {

class LibraryRig {
public:
    // withVault false: no notes folder resolves.
    explicit LibraryRig(bool withVault = true);
    ~LibraryRig();

    QTemporaryDir folder;
    SettingsScope scope;
    MeetingVault vault;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<SessionManager> sessionManager;
    std::unique_ptr<MeetingSearchService> library;
    QDateTime now;
};

// Holds a search service's worker until released, so the calls behind it wait.
class WorkerHold {
public:
    explicit WorkerHold(MeetingSearchService& service);
    ~WorkerHold() { release(); }
    void release();

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_released = false;
};

// Keeps every console line of the library while it lives (and lets them through as before), so a
// test can wait for a line that work off the main thread leads to.
class ConsoleLines {
public:
    ConsoleLines();
    ~ConsoleLines();
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }
    // Lines that begin with `start`.
    QStringList startingWith(const QString& start) const;
    void clear();
};

// Saves the widget as drawn in the light and in the dark palette, as "<name>-light.png" and
// "<name>-dark.png" among the test artefacts; false when it could not.
bool saveScreens(QWidget& widget, const QString& name);

} // namespace nuvra::test
