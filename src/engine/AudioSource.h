#pragma once

#include "core/Result.h"
#include "engine/AudioBuffer.h"
#include "engine/AudioFormat.h"

#include <QString>

#include <functional>

namespace nuvra {

// The device layer under one audio capture: an input device opened as a stream of fixed-size
// blocks. A capture makes a new source for each start (AudioSystem::makeSource) and drives it in
// this order: selectDevice (optional), the formats, installTap, start; then pause/resume, and
// removeTap and stop at the end. The microphone one is the default; tests of the layers above may
// hand in a source of their own.
//
// Every method may be called from any thread, one call at a time; implementations serialise onto
// their own audio thread as they need. The tap runs on that audio thread.
class AudioSource {
public:
    using Tap = std::function<void(const AudioBuffer&)>;
    // Told, at most once per start, that the device's stream broke off by itself (the sound server
    // went away, the device was unplugged): no block follows, and only a new source reads again.
    // The argument is a sentence for the user.
    using Loss = std::function<void(const QString& reason)>;

    virtual ~AudioSource() = default;

    // Chooses the input device by the number AudioSystem::devices() gave it instead of the system
    // default. Returns 0 when the device took; any other value is a status code, and the source
    // stays on the system default.
    virtual qint32 selectDevice(quint32 number) = 0;

    // What the device produces, and what the tap will receive (the tap format). A rate of 0 means
    // the device cannot be read in any format.
    virtual AudioFormat inputFormat() const = 0;
    virtual AudioFormat outputFormat() const = 0;
    // Why the device cannot be read, when the formats say so with a rate of 0: a sentence for the
    // user, or empty when there is nothing more to say.
    virtual QString problem() const { return {}; }

    // Delivers the captured audio in blocks of `frames` frames in the tap format, and a loss of the
    // stream to `loss`; both run on the audio thread. Replaces an earlier tap. Once removeTap()
    // returns, neither is running and neither will run again.
    virtual void installTap(int frames, Tap tap, Loss loss) = 0;
    virtual void removeTap() = 0;

    // Blocks until the device delivers or has failed, so call it off the main thread.
    virtual Result<void> start() = 0;
    virtual void stop() = 0;

    // Holds the device without giving it up: no blocks arrive until resume().
    virtual void pause() = 0;
    virtual Result<void> resume() = 0;
};

} // namespace nuvra
