#pragma once

#include <QMetaType>
#include <QString>

namespace nuvra {

// Why the microphone could not be captured. Starting a capture reports only invalidFormat itself;
// the other cases name failures of the device layer for callers that report them.
class AudioCaptureError {
public:
    enum class Kind { deviceNotFound, deviceConfigurationFailed, invalidFormat };

    // Takes the device's name or identifier as the user would recognise it.
    static AudioCaptureError deviceNotFound(QString device);
    static AudioCaptureError deviceConfigurationFailed(qint32 status);
    static AudioCaptureError invalidFormat();

    Kind kind() const { return m_kind; }
    QString device() const { return m_device; }
    qint32 status() const { return m_status; }

    QString errorDescription() const;

    friend bool operator==(const AudioCaptureError&, const AudioCaptureError&) = default;

private:
    explicit AudioCaptureError(Kind kind)
        : m_kind(kind) {}

    Kind m_kind;
    QString m_device;
    qint32 m_status = 0;
};

} // namespace nuvra

Q_DECLARE_METATYPE(nuvra::AudioCaptureError)
