/*
 * Builds the three capture errors and words each for the user; a factory fills only the field its
 * kind uses, so the others keep their defaults and two errors of one kind with the same detail
 * compare equal.
 */
#include "engine/AudioCaptureError.h"

namespace nuvra {

AudioCaptureError AudioCaptureError::deviceNotFound(QString device) {
    AudioCaptureError error(Kind::deviceNotFound);
    error.m_device = std::move(device);
    return error;
}

AudioCaptureError AudioCaptureError::deviceConfigurationFailed(qint32 status) {
    AudioCaptureError error(Kind::deviceConfigurationFailed);
    error.m_status = status;
    return error;
}

AudioCaptureError AudioCaptureError::invalidFormat() {
    return AudioCaptureError(Kind::invalidFormat);
}

QString AudioCaptureError::errorDescription() const {
    switch (m_kind) {
    case Kind::deviceNotFound:
        return QStringLiteral("Audio input device not found: ") + m_device;
    case Kind::deviceConfigurationFailed:
        return QStringLiteral("Failed to configure audio input device (OSStatus %1).").arg(m_status);
    // Leaves the switch for the return below it, which therefore also answers a value outside the
    // enum.
    case Kind::invalidFormat:
        break;
    }
    return QStringLiteral("Audio input format is invalid (sample rate is 0). Check microphone permissions.");
}

} // namespace nuvra
