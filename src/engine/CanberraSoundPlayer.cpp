#include "engine/CanberraSoundPlayer.h"

#include "engine/EngineLog.h"

#include <QByteArray>
#include <QThreadPool>

#include <canberra.h>

#include <deque>
#include <functional>
#include <mutex>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("SoundPlayer");

// Cues that pile up behind a stalled sound server would come too late to mean anything.
constexpr std::size_t maxPendingCues = 4;

// One cue to play. `ended` is called exactly once, on whichever thread learns it: with true when the
// cue has sounded (to its end or until it broke off), with false when it never started.
struct PendingCue {
    QByteArray eventID;
    std::function<void(bool sounded)> ended;
};

// The process's one libcanberra connection, and the queue of cues that take turns on it: a job on a
// pool of one thread of its own plays them in order, and ends when the queue is empty; the thread
// goes when it has been idle a while.
//
// Neither is ever closed. Closing the connection unloads the sound driver while threads the driver
// started for a sound still playing may run on in its code. And a sound server that accepts the
// connection but never answers holds a call for minutes: on the application's shared pool, which is
// waited for when the application ends, that would hold up Quit. Made with the first cue and kept
// until the process ends, so a process that plays nothing opens nothing.
class CueQueue {
public:
    static CueQueue& instance() {
        // Deliberately never destroyed, see above; it stays reachable, so it is no leak.
        static CueQueue* const queue = new CueQueue;
        return *queue;
    }

    // False when the cue is dropped at once (no sound server, or too many waiting); `ended` is then
    // never called.
    bool enqueue(PendingCue cue) {
        const std::lock_guard lock(m_mutex);
        if (m_silenced || m_pending.size() >= maxPendingCues)
            return false;
        m_pending.push_back(std::move(cue));
        if (!m_draining) {
            m_draining = true;
            m_pool.start([this] { drain(); });
        }
        return true;
    }

private:
    CueQueue() { m_pool.setMaxThreadCount(1); }

    void drain() {
        for (;;) {
            PendingCue cue;
            {
                const std::lock_guard lock(m_mutex);
                if (m_pending.empty()) {
                    m_draining = false;
                    return;
                }
                cue = std::move(m_pending.front());
                m_pending.pop_front();
            }
            play(std::move(cue));
        }
    }

    void play(PendingCue cue) {
        if (!m_context) {
            m_context = open();
            if (!m_context) {
                std::deque<PendingCue> dropped;
                {
                    const std::lock_guard lock(m_mutex);
                    m_silenced = true;
                    dropped.swap(m_pending);
                }
                cue.ended(false);
                for (const PendingCue& other : dropped)
                    other.ended(false);
                return;
            }
        }
        ca_proplist* properties = nullptr;
        int status = ca_proplist_create(&properties);
        if (status == CA_SUCCESS)
            status = ca_proplist_sets(properties, CA_PROP_EVENT_ID, cue.eventID.constData());
        // Handed to libcanberra, which calls back exactly once, at the cue's end, when the play starts.
        auto* ended = new std::function<void(bool)>(std::move(cue.ended));
        if (status == CA_SUCCESS)
            status = ca_context_play_full(m_context, 0, properties, &CueQueue::finished, ended);
        if (properties)
            ca_proplist_destroy(properties);
        if (status == CA_SUCCESS)
            return;
        (*ended)(false);
        delete ended;
        // A theme without the event, or a server that went away: the cue is simply not heard.
        if (!m_reportedPlayFailure) {
            m_reportedPlayFailure = true;
            console.info().noquote() << QStringLiteral(
                                            "Cannot play %1 (%2); later cues that fail are not reported")
                                            .arg(QString::fromLatin1(cue.eventID),
                                                 QString::fromUtf8(ca_strerror(status)));
        }
    }

    // On a thread of libcanberra's; it may make no libcanberra call here.
    static void finished(ca_context*, uint32_t, int, void* userdata) {
        const std::unique_ptr<std::function<void(bool)>> ended(
            static_cast<std::function<void(bool)>*>(userdata));
        (*ended)(true);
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
        console.warning().noquote() << QStringLiteral(
                                           "No sound server to play cues on (%1); cues stay silent")
                                           .arg(QString::fromUtf8(ca_strerror(status)));
        if (context)
            ca_context_destroy(context);
        return nullptr;
    }

    QThreadPool m_pool;
    std::mutex m_mutex;
    std::deque<PendingCue> m_pending;
    bool m_draining = false;
    // The connection would not open: every later cue is dropped at once.
    bool m_silenced = false;
    // Touched by the draining job only, and there is one at a time.
    ca_context* m_context = nullptr;
    bool m_reportedPlayFailure = false;
};

} // namespace

// Where the end of a cue, learnt on another thread, goes back to the player on the main thread. The
// player may be gone by then: it detaches first, under the lock, so no report is posted to it after.
class CanberraSoundPlayer::CueEnds {
public:
    CueEnds(QObject* context, OwnSoundGate* gate)
        : m_context(context)
        , m_gate(gate) {}

    // Any thread.
    void report(OwnSoundGate::Cue cue, bool sounded) {
        const OwnSoundGate::Clock::time_point at = OwnSoundGate::Clock::now();
        const std::lock_guard lock(m_mutex);
        if (!m_context)
            return;
        // Runs only while the context lives, and the gate lives longer than the context.
        QMetaObject::invokeMethod(
            m_context,
            [gate = m_gate, cue, sounded, at] {
                if (sounded)
                    gate->cueEnded(cue, at);
                else
                    gate->cueFailed(cue);
            },
            Qt::QueuedConnection);
    }

    void detach() {
        const std::lock_guard lock(m_mutex);
        m_context = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_context;
    OwnSoundGate* m_gate;
};

std::shared_ptr<SoundPlayer> SoundPlayer::system() {
    return std::make_shared<CanberraSoundPlayer>();
}

CanberraSoundPlayer::CanberraSoundPlayer()
    : m_cueEnds(std::make_shared<CueEnds>(&m_context, &ownSoundGate())) {}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    m_cueEnds->detach();
}

void CanberraSoundPlayer::play(const QString& name) {
    playEvent(eventID(name));
}

void CanberraSoundPlayer::beep() {
    playEvent(beepEventID());
}

QString CanberraSoundPlayer::eventID(const QString& name) {
    // Recording start and stop are a matching rising and falling pair, and short ones: the microphone
    // hears the start cue and recognition is deaf while it plays, so with a cue of two seconds the first
    // words of every meeting would be lost.
    if (name == QLatin1String(morse))
        return QStringLiteral("device-added");
    if (name == QLatin1String(purr))
        return QStringLiteral("device-removed");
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
    OwnSoundGate& gate = ownSoundGate();
    const OwnSoundGate::Cue cue = gate.cueStarted();
    const bool queued = CueQueue::instance().enqueue(
        {eventID.toLatin1(), [ends = m_cueEnds, cue](bool sounded) { ends->report(cue, sounded); }});
    if (!queued)
        gate.cueFailed(cue);
}

} // namespace nuvra
