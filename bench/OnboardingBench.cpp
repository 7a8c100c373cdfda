// The first-run onboarding: how long after the main window appears its sheet is on screen, with an
// audio system whose device listing takes seconds, and how long the main thread is held up while
// the user steps through the seven steps and back. Run it from a release build inside the test
// session, which has the keyring, the test microphone and an X server:
//
//     cmake --preset release-tests -DNUVRA_BUILD_BENCH=ON && cmake --build --preset release-tests
//     --target onboarding_bench && tests/session/run build/release-tests/bench/onboarding_bench [--rounds N]
//
// A stall is the time a 5 ms timer on the main thread fires late. The same meter over the idle main
// thread first shows what the machine itself adds.

#include "BenchArguments.h"
#include "ContentViewProbe.h"
#include "MemoryKeychain.h"
#include "RoundStalls.h"
#include "SessionRig.h"
#include "Spin.h"

#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "engine/AudioSystem.h"
#include "library/MeetingSearchService.h"
#include "meeting/ContentView.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "services/UpcomingMeetings.h"
#include "settings/OnboardingView.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/WindowDirectory.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdio>

using namespace nuvra;
using namespace nuvra::bench;

namespace {

constexpr int listingDelayMs = 3000;

// The machine's microphones, listed only after a wait of seconds, as a sound server that is slow to
// answer would.
class SlowAudioSystem final : public AudioSystem {
public:
    QList<AudioSystemDevice> devices() const override {
        QThread::msleep(listingDelayMs);
        return m_inner->devices();
    }
    std::unique_ptr<AudioSource> makeSource() override { return m_inner->makeSource(); }

private:
    std::shared_ptr<AudioSystem> m_inner = AudioSystem::microphone();
};

bool isExposed(const QWidget* window) {
    return window && window->windowHandle() && window->windowHandle()->isExposed();
}

// Until the main window and then its sheet are on screen (exposed) or the time is up: the elapsed
// milliseconds of both, -1 for one that did not show.
QPair<double, double> waitForSheet(ContentView& content, const QElapsedTimer& since, int timeoutMs = 5000) {
    double window = -1;
    while (since.elapsed() < timeoutMs) {
        if (window < 0 && isExposed(&content))
            window = since.nsecsElapsed() / 1e6;
        if (window >= 0 && isExposed(test::presentedSheet(content)))
            return {window, since.nsecsElapsed() / 1e6};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return {window, -1};
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*.info=false\nnuvra.*.debug=false"));
    const BenchArguments arguments = BenchArguments::parse(application.arguments());

    auto keychain = std::make_shared<test::MemoryKeychain>();
    SessionRig rig(keychain);
    AppSettings& settings = rig.settings;
    recordRecordingConsent(settings.defaults());
    AppNotifications notifications;
    OAuthService oauth(keychain);
    const auto audio = std::make_shared<SlowAudioSystem>();
    MeetingSearchService library;
    CalendarService calendar;
    UpcomingMeetings upcoming(calendar, settings);
    RecordingActions recording(rig.manager, settings, notifications);
    WindowDirectory windows;

    RoundStalls stalls(arguments.verbose);
    stalls.measureIdle();

    QList<double> appearances;
    for (int round = 0; round < arguments.rounds; ++round) {
        ContentView content(rig.manager, settings, library, upcoming, notifications, oauth, audio, recording,
                            windows, settings.defaults());
        content.resize(900, 600);
        QElapsedTimer since;
        since.start();
        stalls.setPhase(QStringLiteral("showing the main window"));
        content.show();
        const double shown = waitForSheet(content, since).second;
        appearances << shown;
        const QPointer<QDialog> sheet = test::presentedSheet(content);
        auto* wizard = sheet ? sheet->findChild<OnboardingView*>() : nullptr;
        if (shown < 0 || !wizard) {
            std::printf("no onboarding sheet\n");
            return 1;
        }
        // The steps forward and back, each read for a moment, while the device listing is still
        // under way in the first rounds' first seconds.
        auto* next = wizard->findChild<QPushButton*>(QStringLiteral("nextButton"));
        auto* back = wizard->findChild<QPushButton*>(QStringLiteral("backButton"));
        stalls.startRound();
        for (int step = 0; step < 6; ++step) {
            stalls.setPhase(QStringLiteral("Next to step %1").arg(step + 1));
            next->click();
            spin(400);
        }
        for (int step = 6; step > 0; --step) {
            stalls.setPhase(QStringLiteral("Back to step %1").arg(step - 1));
            back->click();
            spin(400);
        }
        stalls.endRound();
        stalls.setPhase(QStringLiteral("closing"));
        sheet->reject();
        content.hide();
        while (sheet)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        spin(200);
    }
    const auto report = [](const char* what, QList<double> times) {
        const double first = times.first();
        std::sort(times.begin(), times.end());
        std::printf("%s (device listing takes %d ms): first %.0f ms, median %.0f ms, slowest %.0f ms (%d "
                    "showings)\n",
                    what, listingDelayMs, first, times[times.size() / 2], times.last(), int(times.size()));
    };
    report("onboarding sheet on screen after the main window's show()", appearances);
    std::printf("stepping through the seven steps and back: longest stall %.1f ms, %d over 50 ms\n",
                stalls.longestMs(), stalls.stallsOver50());
    return 0;
}
