#pragma once

#include "core/Result.h"
#include "engine/AudioBufferStream.h"
#include "engine/AudioFormat.h"
#include "engine/AudioLevel.h"
#include "engine/AudioSystem.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace nuvra {

// Takes the microphone for one recording: starts a source on the chosen input device (or the system
// default), measures every captured block for the level meters, and hands every block on, unchanged,
// through bufferStream(). A stopped capture may be started again; each start makes a new source and
// a new stream.
//
// Threads: the object lives on the main thread, and startCapture, stopCapture, pause and resume are
// called there; the device's own start runs on a worker thread and is awaited. The tap runs on the
// source's audio thread: it queues the block into the stream, which any thread may read, and posts the
// level to the main thread, where audioLevel changes. availableInputDevices runs on any thread.
class AudioCapture : public QObject {
    Q_OBJECT
    Q_PROPERTY(nuvra::AudioLevel audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)

public:
    // An input device as the microphone pickers list it; `id` is what selectedMicID stores.
    struct InputDevice {
        QString id;
        QString name;

        friend bool operator==(const InputDevice&, const InputDevice&) = default;
    };

    static constexpr int framesPerBuffer = 1024;

    explicit AudioCapture(std::shared_ptr<AudioSystem> system = AudioSystem::microphone(),
                          QObject* parent = nullptr);
    ~AudioCapture() override;

    // The level of the last measured block; zero before the first and after a stop.
    AudioLevel audioLevel() const { return m_audioLevel; }
    bool isCapturing() const { return m_isCapturing; }
    // The captured blocks of the current start; null before the first start and after a stop. A
    // start that failed leaves its stream in place, unfinished.
    std::shared_ptr<AudioBufferStream> bufferStream() const { return m_bufferStream; }
    // Why the stream of the last start broke off by itself (a sentence for the user); empty unless it
    // did. A broken-off capture has stopped: its stream has ended and it is no longer capturing, so
    // only a new start reads the microphone again.
    QString lossReason() const { return m_lossReason; }
    // The shape of the blocks the last start delivers (the tap format): what a recorder of this
    // capture should be created with. Invalid before a start got that far.
    AudioFormat format() const { return m_format; }

    // Starts on the device whose id is `deviceUID`, or the system default when there is none. A
    // saved device that has gone is logged and the default taken instead; only a device that offers
    // no usable format fails (AudioCaptureError::invalidFormat), besides a device that will not open.
    // Returns at once, without error, while capturing or while another start is under way.
    QCoro::Task<Result<void>> startCapture(std::optional<QString> deviceUID = std::nullopt);
    // Ends the capture and its stream: the consumer gets the blocks already queued, then the end.
    // Does nothing when not capturing.
    void stopCapture();

    // Holds the device without ending the capture or the stream; no blocks arrive meanwhile.
    void pause();
    Result<void> resume();

    // The machine's input devices, in the order the system reports them. Never fails: a device that
    // cannot be read is left out.
    static QList<InputDevice> availableInputDevices(const AudioSystem& system);
    static QList<InputDevice> availableInputDevices();

Q_SIGNALS:
    void audioLevelChanged();
    void isCapturingChanged();
    void bufferStreamChanged();

private:
    void selectInputDevice(AudioSource& source, const QString& uid);
    void breakOff(const QString& reason);
    void setAudioLevel(const AudioLevel& level);
    void setCapturing(bool capturing);
    void setBufferStream(std::shared_ptr<AudioBufferStream> stream);

    std::shared_ptr<AudioSystem> m_system;
    std::shared_ptr<AudioSource> m_source;
    std::shared_ptr<AudioBufferStream> m_bufferStream;
    AudioFormat m_format;
    AudioLevel m_audioLevel;
    QString m_lossReason;
    bool m_isCapturing = false;
    bool m_isStarting = false;
    // Tells level updates of an earlier start, still on their way to the main thread, from current ones.
    quint64 m_generation = 0;
};

} // namespace nuvra
