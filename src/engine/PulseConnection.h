#pragma once

#include "engine/AudioFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct pa_context;
struct pa_threaded_mainloop;

namespace nuvra {

// One client connection to the sound server (PulseAudio, or PipeWire's PulseAudio service), with a
// thread of its own that runs the connection's events.
//
// Each connection is made afresh and given up with its object. A connection the server dropped is
// never mended: when the server comes back, the next connection finds it, however long it was away.
// That is why every device listing and every opening of the microphone makes its own.
//
// Calls come from any thread, one at a time. Callbacks of the server run on the connection's thread
// with its lock held; code that touches what they touch holds the lock too (Lock).
class PulseConnection {
public:
    // An input or output device of the server.
    struct Device {
        // The server's name for it, persistent across runs.
        QByteArray name;
        QString description;
        AudioFormat format;
        bool isInput = false;
    };

    // Waits up to `timeout` for the server to accept the connection.
    explicit PulseConnection(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Whether the server accepted the connection and has not dropped it since.
    bool isReady() const;
    // Why the connection is not ready: a sentence for the user.
    QString problem() const;

    // The server's inputs (monitors of outputs left out) and then its outputs, in the server's
    // order; empty without a connection.
    QList<Device> devices();
    // The input of that name, or the server's default input for an empty name; none when there is
    // no such input or no connection.
    std::optional<Device> input(const QByteArray& name);

    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* loop() const { return m_loop; }

    // Holds the connection's lock, unless the caller runs on the connection's thread, which holds it
    // already.
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
        bool m_held;
    };

    // Under the lock: waits until `done` holds, the connection breaks or `timeout` passes. The
    // server's callbacks wake the wait through signal().
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Under the lock, on the connection's thread: wakes waitFor().
    void signal();

private:
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    QString m_problem;
};

} // namespace nuvra
