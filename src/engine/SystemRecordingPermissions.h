#pragma once

#include "engine/RecordingPermissions.h"

#include <QStringList>

#include <memory>

namespace nuvra {

class AudioSystem;

// This desktop asks no one: the microphone counts as allowed when the machine has an input device,
// speech recognition when a recognition model for some language is installed. Neither is ever
// undecided, so the requests only report the status.
class SystemRecordingPermissions final : public RecordingPermissions {
public:
    // A null audio system means the machine's own (AudioSystem::microphone()); no model folders mean
    // SpeechModel::standardSearchFolders().
    explicit SystemRecordingPermissions(std::shared_ptr<AudioSystem> audioSystem,
                                        QStringList speechModelFolders);

    AuthorizationStatus speechRecognitionStatus() const override;
    AuthorizationStatus microphoneStatus() const override;
    QCoro::Task<bool> requestMicrophoneAccess() override;
    QCoro::Task<AuthorizationStatus> requestSpeechAuthorization() override;

private:
    std::shared_ptr<AudioSystem> m_audioSystem;
    QStringList m_speechModelFolders;
};

} // namespace nuvra
