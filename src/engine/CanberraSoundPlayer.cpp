#include "engine/CanberraSoundPlayer.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <canberra.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace nuvra {

namespace {

Q_LOGGING_CATEGORY(lcSound, "nuvra.engine.sound")

// Cues that pile up behind a stalled sound server would come too late to mean anything.
constexpr std::size_t maxPendingCues = 4;

// The process's one libcanberra connection and the thread that makes every call on it.
//
// It is never closed: closing unloads the sound driver while threads the driver started for a
// sound still playing may run on in its code. Made with the first cue and kept until the process
// ends, so a process that plays nothing opens nothing.
class CueThread {
public:
    static CueThread& instance() {
        // Deliberately never destroyed, see above; it stays reachable, so it is no leak.
        static CueThread* const thread = new CueThread;
        return *thread;
    }

    void enqueue(QByteArray eventID) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_silenced || m_pending.size() >= maxPendingCues)
                return;
            m_pending.push_back(std::move(eventID));
        }
        m_wake.notify_one();
    }

private:
    CueThread() {
        std::thread([this] { run(); }).detach();
    }

    void run() {
        ca_context* context = nullptr;
        bool reportedPlayFailure = false;
        for (;;) {
            QByteArray eventID;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_pending.empty(); });
                eventID = std::move(m_pending.front());
                m_pending.pop_front();
            }
            if (!context) {
                context = open();
                if (!context) {
                    const std::lock_guard lock(m_mutex);
                    m_silenced = true;
                    m_pending.clear();
                    return;
                }
            }
            const int status = ca_context_play(context, 0, CA_PROP_EVENT_ID, eventID.constData(), nullptr);
            // A theme without the event, or a server that went away: the cue is simply not heard.
            if (status != CA_SUCCESS && !reportedPlayFailure) {
                reportedPlayFailure = true;
                qCInfo(lcSound).noquote()
                    << QStringLiteral(
                           "[SoundPlayer] Cannot play %1 (%2); later cues that fail are not reported")
                           .arg(QString::fromLatin1(eventID), QString::fromUtf8(ca_strerror(status)));
            }
        }
    }

    static ca_context* open() {
        ca_context* context = nullptr;
        int status = ca_context_create(&context);
        if (status == CA_SUCCESS)
            status = ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Nuvra",
                                             CA_PROP_APPLICATION_ID, "com.nuvra.desktop", nullptr);
        if (status == CA_SUCCESS)
            status = ca_context_open(context);
        if (status == CA_SUCCESS)
            return context;
        qCWarning(lcSound).noquote()
            << QStringLiteral("[SoundPlayer] No sound server to play cues on (%1); cues stay silent")
                   .arg(QString::fromUtf8(ca_strerror(status)));
        if (context)
            ca_context_destroy(context);
        return nullptr;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_pending;
    // The connection would not open: every later cue is dropped at once.
    bool m_silenced = false;
};

} // namespace

std::shared_ptr<SoundPlayer> SoundPlayer::system() {
    return std::make_shared<CanberraSoundPlayer>();
}

CanberraSoundPlayer::CanberraSoundPlayer() = default;

CanberraSoundPlayer::~CanberraSoundPlayer() = default;

void CanberraSoundPlayer::play(const QString& name) {
    playEvent(eventID(name));
}

void CanberraSoundPlayer::beep() {
    playEvent(beepEventID());
}

QString CanberraSoundPlayer::eventID(const QString& name) {
    // Recording start and stop are a matching rising and falling pair.
    if (name == QLatin1String(morse))
        return QStringLiteral("service-login");
    if (name == QLatin1String(purr))
        return QStringLiteral("service-logout");
    if (name == QLatin1String(glass))
        return QStringLiteral("complete");
    return {};
}

QString CanberraSoundPlayer::beepEventID() {
    return QStringLiteral("bell");
}

void CanberraSoundPlayer::playEvent(const QString& eventID) {
    if (eventID.isEmpty())
        return;
    CueThread::instance().enqueue(eventID.toLatin1());
}

} // namespace nuvra
