/*
 * Holds a connection to the PulseAudio server, run by a threaded main loop, and asks it for
 * recording and playback devices. The library's callbacks run on the loop's thread and call
 * signal(); the asking thread holds the loop's lock and sleeps in waitFor() until its condition is
 * met, time runs out or the connection fails. The constructor blocks in the same way until the
 * connection is settled and keeps any failure as text for problem(). Queries on a connection that
 * is not ready return nothing.
 */
#include "engine/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/proplist.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <sys/time.h>

namespace nuvra {

namespace {

QString serverProblem(const QString& detail) {
    return QStringLiteral("Nuvra cannot reach the sound server (%1). Check that PulseAudio or PipeWire "
                          "is running, then try again.")
        .arg(detail);
}

// What one introspection call collects, with the connection to wake when it is complete.
struct Listing {
    PulseConnection* connection;
    QList<PulseConnection::Device> devices;
    bool done = false;
};

AudioFormat formatOf(const pa_sample_spec& spec) {
    return {int(spec.rate), int(spec.channels)};
}

// Called on the loop's thread once for each source, then a last time with eol set: positive at the
// end of the list, negative on an error. Both complete the listing, so an error looks like a list
// that ends early or is empty.
void takeSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* listing = static_cast<Listing*>(userdata);
    if (eol != 0 || !info) {
        listing->done = true;
        listing->connection->signal();
        return;
    }
    // The strings are copied because info is valid only during this call. A source that monitors a
    // sink is marked as not an input.
    listing->devices.append({QByteArray(info->name), QString::fromUtf8(info->description),
                             formatOf(info->sample_spec), info->monitor_of_sink == PA_INVALID_INDEX});
}

void takeSink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* listing = static_cast<Listing*>(userdata);
    if (eol != 0 || !info) {
        listing->done = true;
        listing->connection->signal();
        return;
    }
    listing->devices.append(
        {QByteArray(info->name), QString::fromUtf8(info->description), formatOf(info->sample_spec), false});
}

// Does not look at the new state; the condition given to waitFor() reads it after waking.
void wake(pa_context*, void* userdata) {
    static_cast<PulseConnection*>(userdata)->signal();
}

} // namespace

// Callbacks on the loop's thread already run under the lock, and the library forbids taking it
// there, so nothing is taken in that case or without a loop. m_held is worked out from m_loop,
// which must therefore be initialised first.
PulseConnection::Lock::Lock(const PulseConnection& connection)
    : m_loop(connection.m_loop)
    , m_held(m_loop && !pa_threaded_mainloop_in_thread(m_loop)) {
    if (m_held)
        pa_threaded_mainloop_lock(m_loop);
}

PulseConnection::Lock::~Lock() {
    if (m_held)
        pa_threaded_mainloop_unlock(m_loop);
}

PulseConnection::PulseConnection(std::chrono::milliseconds timeout) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        m_problem = serverProblem(QStringLiteral("out of memory"));
        return;
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Nuvra");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.nuvra.desktop");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "nuvra");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Nuvra", properties);
    pa_proplist_free(properties);
    if (!m_context) {
        m_problem = serverProblem(QStringLiteral("out of memory"));
        return;
    }
    // Set before connecting, so that no change of state is missed.
    pa_context_set_state_callback(m_context, &wake, this);
    // Never starts a server of its own: the desktop's is the one to record from.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_problem = serverProblem(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
        return;
    }
    // Until the loop starts, no other thread touches the context, so the steps above need no lock.
    // From here on each use of it does.
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        m_problem = serverProblem(QStringLiteral("no thread for its events"));
        return;
    }
    const Lock lock(*this);
    const bool settled = waitFor(
        [this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            // The states on the way to ready count as good too, so the wait ends only on success
            // or on a failed or closed connection.
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        timeout);
    // The state is read again because settled is also true for a refused connection. It is false
    // only when the time ran out.
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
        m_problem = settled ? serverProblem(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))))
                            : serverProblem(QStringLiteral("it did not answer"));
}

// The order matters. The callback is removed and the context disconnected under the lock, but the
// lock must be released before the stop, which waits for the loop's thread. The context is
// released once that thread is gone, and the loop last, since the context uses it. Either pointer
// is null when the constructor gave up early.
PulseConnection::~PulseConnection() {
    if (m_context) {
        {
            const Lock lock(*this);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
        }
    }
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context)
        pa_context_unref(m_context);
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

// Reads the current state, so it turns false when the server goes away later.
bool PulseConnection::isReady() const {
    if (!m_context)
        return false;
    const Lock lock(*this);
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

QString PulseConnection::problem() const {
    if (!m_problem.isEmpty() || isReady())
        return m_problem;
    // With no stored problem the context exists, since the constructor records a problem whenever
    // it has none; the connection was lost afterwards, and the context knows why.
    const Lock lock(*this);
    return serverProblem(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
}

// The caller must hold the loop's lock and must not be on the loop's thread. The wait gives the
// lock up while asleep and takes it back before returning, so the condition and the deadline are
// checked under it.
bool PulseConnection::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    struct Deadline {
        PulseConnection* connection;
        bool passed = false;
    } deadline{this};
    const pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count()));
    // The library's wait has no time limit of its own, so a timer on the loop ends it by setting a
    // flag and signalling.
    pa_time_event* timer = api->time_new(
        const_cast<pa_mainloop_api*>(api), &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* deadline = static_cast<Deadline*>(userdata);
            deadline->passed = true;
            deadline->connection->signal();
        },
        &deadline);
    // Checked before sleeping: if the condition already holds, no further signal may come.
    bool met = done();
    while (!met && !deadline.passed && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        pa_threaded_mainloop_wait(m_loop);
        // A wake-up can have another cause, so the condition decides. It is also tested after the
        // deadline's signal, so an answer arriving just then still counts.
        met = done();
    }
    // The timer points at deadline on this stack frame, so it must be gone before the function
    // returns, whether or not it fired.
    api->time_free(timer);
    return met;
}

void PulseConnection::signal() {
    // Zero means the signaller does not wait for the woken thread to accept; that thread goes on
    // once it gets the lock back.
    pa_threaded_mainloop_signal(m_loop, 0);
}

QList<PulseConnection::Device> PulseConnection::devices() {
    if (!isReady())
        return {};
    const Lock lock(*this);
    QList<Device> inputs;
    QList<Device> outputs;
    // Sources are listed first, then sinks, each into a fresh listing. If either query fails, the
    // result is empty rather than half a list.
    for (const bool listInputs : {true, false}) {
        Listing listing{this, {}};
        pa_operation* operation = listInputs
                                      ? pa_context_get_source_info_list(m_context, &takeSource, &listing)
                                      : pa_context_get_sink_info_list(m_context, &takeSink, &listing);
        if (!operation)
            return {};
        const bool done = waitFor([&listing] { return listing.done; }, std::chrono::seconds(5));
        if (!done) {
            // The callbacks must not write into a listing that is gone.
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
            return {};
        }
        pa_operation_unref(operation);
        if (listInputs) {
            for (Device& device : listing.devices) {
                // A monitor only repeats what an output plays.
                if (device.isInput)
                    inputs.append(std::move(device));
            }
        } else {
            outputs = std::move(listing.devices);
        }
    }
    return inputs + outputs;
}

std::optional<PulseConnection::Device> PulseConnection::input(const QByteArray& name) {
    if (!isReady())
        return std::nullopt;
    const Lock lock(*this);
    Listing listing{this, {}};
    // An empty name asks for the server's default source.
    const QByteArray asked = name.isEmpty() ? QByteArrayLiteral("@DEFAULT_SOURCE@") : name;
    pa_operation* operation =
        pa_context_get_source_info_by_name(m_context, asked.constData(), &takeSource, &listing);
    if (!operation)
        return std::nullopt;
    const bool done = waitFor([&listing] { return listing.done; }, std::chrono::seconds(5));
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    // An unknown name is answered with an error and no entry, so the list is empty although the
    // query is done.
    if (!done || listing.devices.isEmpty())
        return std::nullopt;
    Device device = listing.devices.constFirst();
    // takeSource() marks a monitor as not an input, but one asked for by name, or set as the
    // default, is to be recorded from all the same.
    device.isInput = true;
    return device;
}

} // namespace nuvra
