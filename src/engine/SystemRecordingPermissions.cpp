#include "engine/SystemRecordingPermissions.h"

#include "engine/AudioCapture.h"
#include "engine/AudioSystem.h"
#include "engine/SpeechModel.h"

namespace nuvra {

SystemRecordingPermissions::SystemRecordingPermissions(std::shared_ptr<AudioSystem> audioSystem,
                                                       QStringList speechModelFolders)
    : m_audioSystem(audioSystem ? std::move(audioSystem) : AudioSystem::microphone())
    , m_speechModelFolders(speechModelFolders.isEmpty() ? SpeechModel::standardSearchFolders()
                                                        : std::move(speechModelFolders)) {}

AuthorizationStatus SystemRecordingPermissions::speechRecognitionStatus() const {
    // Any installed model will do: the language may still change before the recording starts, and a
    // model that does not serve it is the recognizer's own error to report, not a refusal.
    const auto model = SpeechModel::find(QString(), m_speechModelFolders);
    if (!model && model.error().kind() == SpeechRecognizerError::Kind::notAuthorized)
        return AuthorizationStatus::denied;
    return AuthorizationStatus::authorized;
}

AuthorizationStatus SystemRecordingPermissions::microphoneStatus() const {
    return AudioCapture::availableInputDevices(*m_audioSystem).isEmpty() ? AuthorizationStatus::denied
                                                                         : AuthorizationStatus::authorized;
}

QCoro::Task<bool> SystemRecordingPermissions::requestMicrophoneAccess() {
    co_return microphoneStatus() == AuthorizationStatus::authorized;
}

QCoro::Task<AuthorizationStatus> SystemRecordingPermissions::requestSpeechAuthorization() {
    co_return speechRecognitionStatus();
}

} // namespace nuvra
