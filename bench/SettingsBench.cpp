// The settings window under load: how long "Settings…" takes to show the window, and how long the
// main thread (the one that draws every window) is held up while the window opens and the user
// clicks through its tabs, with an Ollama server that never answers and the calendar store listing.
// Run it from a release build inside the test session, which has the calendar store, the keyring,
// the test microphone and an X server:
//
//     cmake --preset release-tests -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release-tests
//     --target settings_bench && tests/session/run build/release-tests/bench/settings_bench [--rounds N]
//
// A stall is the time a 5 ms timer on the main thread fires late. The same meter over the idle main
// thread first shows what the machine itself adds.

#include "BenchArguments.h"
#include "MemoryKeychain.h"
#include "RoundStalls.h"
#include "SessionRig.h"
#include "Spin.h"

#include "app/HotkeyManager.h"
#include "app/SceneWindows.h"
#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "core/KeychainHelper.h"
#include "engine/AudioSystem.h"
#include "library/MeetingSearchService.h"
#include "meeting/ContentView.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "services/UpcomingMeetings.h"
#include "settings/SettingsView.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/WindowDirectory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

// A local server that takes every connection and never answers, from a thread of its own: an Ollama
// that hangs.
class HangingServer {
public:
    HangingServer() {
        m_server.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                m_server.listen(QHostAddress::LocalHost);
                QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
                    // Held open and unread until the bench ends.
                    while (QTcpSocket* socket = m_server.nextPendingConnection())
                        socket->setParent(&m_server);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~HangingServer() {
        QMetaObject::invokeMethod(
            &m_server, [this] { m_server.close(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QThread m_thread;
    QTcpServer m_server;
};

// Until the window is on screen (exposed) or the time is up; the elapsed milliseconds, or -1.
double waitExposed(const QPointer<QWidget>& window, const QElapsedTimer& since, int timeoutMs = 5000) {
    while (since.elapsed() < timeoutMs) {
        if (window && window->windowHandle() && window->windowHandle()->isExposed())
            return since.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*.info=false\nnuvra.*.debug=false"));
    const BenchArguments arguments = BenchArguments::parse(application.arguments());

    HangingServer ollama;
    auto keychain = std::make_shared<test::MemoryKeychain>();
    SessionRig rig(keychain);
    AppSettings& settings = rig.settings;
    settings.setAiProvider(AIProviderType::ollama);
    settings.setOllamaBaseURL(ollama.baseUrl());
    settings.setCalendarEnabled(true);
    settings.setHasCompletedOnboarding(true);
    recordRecordingConsent(settings.defaults());
    AppNotifications notifications;
    OAuthService oauth(keychain);
    CalendarService calendar;
    HotkeyManager hotkeys;
    MeetingSearchService library;
    UpcomingMeetings upcoming(calendar, settings);
    RecordingActions recording(rig.manager, settings, notifications);
    SceneWindows scenes(
        rig.manager, library, recording,
        SettingsDependencies{settings, notifications, oauth, calendar, hotkeys, AudioSystem::microphone()});
    WindowDirectory& windows = scenes.directory();

    // In the application the main window is on screen before "Settings…" can be chosen: the window
    // system connection, fonts, style and icon theme are warm by then.
    ContentView mainWindow(rig.manager, settings, library, upcoming, notifications, oauth,
                           AudioSystem::microphone(), recording, windows, settings.defaults());
    mainWindow.resize(900, 600);
    mainWindow.show();
    {
        QElapsedTimer since;
        since.start();
        waitExposed(QPointer<QWidget>(&mainWindow), since);
    }

    RoundStalls stalls(arguments.verbose);
    stalls.measureIdle();

    QList<double> openings;
    for (int round = 0; round < arguments.rounds; ++round) {
        stalls.startRound();
        QElapsedTimer since;
        since.start();
        stalls.setPhase(QStringLiteral("opening"));
        windows.open(AppWindow::settings);
        const QPointer<QWidget> window = windows.window(AppWindow::settings);
        const double shown = waitExposed(window, since);
        openings << shown;
        auto* tabs = window ? window->findChild<QTabWidget*>() : nullptr;
        if (!tabs) {
            std::printf("no settings window\n");
            return 1;
        }
        // Each tab for a moment, as a user clicking through them reads it.
        for (int index = 0; index < tabs->count(); ++index) {
            stalls.setPhase(QStringLiteral("on ") + tabs->tabText(index));
            tabs->setCurrentIndex(index);
            spin(300);
        }
        tabs->setCurrentIndex(0);
        spin(200);
        stalls.endRound();
        stalls.setPhase(QStringLiteral("closing"));
        window->close();
        // Gone before the next opening, which would otherwise bring the closing one back.
        while (window)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        spin(200);
    }
    const double first = openings.first();
    std::sort(openings.begin(), openings.end());
    std::printf(
        "window shown after \"Settings…\": first %.0f ms, median %.0f ms, slowest %.0f ms (%d openings)\n",
        first, openings[openings.size() / 2], openings.last(), int(openings.size()));
    std::printf("opening and cycling the tabs: longest stall %.1f ms, %d over 50 ms\n", stalls.longestMs(),
                stalls.stallsOver50());
    return 0;
}
