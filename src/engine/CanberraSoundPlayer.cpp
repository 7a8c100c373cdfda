#include "engine/CanberraSoundPlayer.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <canberra.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace nuvra {

namespace {

Q_LOGGING_CATEGORY(lcSound, "nuvra.engine.sound")

// Cues that pile up behind a stalled sound server would come too late to mean anything.
constexpr std::size_t maxPendingCues = 4;

// How long going away waits for the thread to close the connection before leaving it behind.
constexpr std::chrono::seconds closeWait{2};

} // namespace

std::shared_ptr<SoundPlayer> SoundPlayer::system() {
    return std::make_shared<CanberraSoundPlayer>();
}

struct CanberraSoundPlayer::Worker : std::enable_shared_from_this<Worker> {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<QByteArray> pending;
    bool stopping = false;
    bool finished = false;
    // The connection would not open: every later cue is dropped at once.
    bool silenced = false;
    std::thread thread;

    void enqueue(QByteArray eventID) {
        {
            const std::lock_guard lock(mutex);
            if (stopping || silenced || pending.size() >= maxPendingCues)
                return;
            pending.push_back(std::move(eventID));
            // Started with the first cue, so a player that never plays costs no thread. The thread
            // shares the worker, so one left behind by a stalled server keeps what it uses.
            if (!thread.joinable())
                thread = std::thread([worker = shared_from_this()] { worker->run(); });
        }
        wake.notify_one();
    }

    // The worker thread's life: open the connection on the first cue, play each cue, close.
    void run() {
        ca_context* context = nullptr;
        bool reportedPlayFailure = false;
        for (;;) {
            QByteArray eventID;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !pending.empty(); });
                if (stopping)
                    break;
                eventID = std::move(pending.front());
                pending.pop_front();
            }
            if (!context) {
                context = open();
                if (!context) {
                    const std::lock_guard lock(mutex);
                    silenced = true;
                    pending.clear();
                    continue;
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
        if (context)
            ca_context_destroy(context);
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        ended.notify_all();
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
};

CanberraSoundPlayer::CanberraSoundPlayer()
    : m_worker(std::make_shared<Worker>()) {}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    std::unique_lock lock(m_worker->mutex);
    m_worker->stopping = true;
    m_worker->pending.clear();
    m_worker->wake.notify_all();
    if (!m_worker->thread.joinable())
        return;
    // Waiting for the connection to close keeps its resources from outliving the player in the
    // ordinary case; a server that does not answer is left to the thread.
    const bool closed = m_worker->ended.wait_for(lock, closeWait, [this] { return m_worker->finished; });
    lock.unlock();
    if (closed)
        m_worker->thread.join();
    else
        m_worker->thread.detach();
}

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
    m_worker->enqueue(eventID.toLatin1());
}

} // namespace nuvra
