#pragma once

#include <QCoro/QCoroTask>

#include <memory>

namespace nuvra {

// Whether the user let Nuvra use the microphone and recognise speech, and the prompts that ask.
enum class AuthorizationStatus { notDetermined, denied, restricted, authorized };

// The two permissions a recording needs, behind one seam so the session manager's start can be
// tested on every branch. Main thread.
class RecordingPermissions {
public:
    virtual ~RecordingPermissions() = default;

    virtual AuthorizationStatus speechRecognitionStatus() const = 0;
    virtual AuthorizationStatus microphoneStatus() const = 0;

    // Ask the user; the answer may take as long as the user does.
    virtual QCoro::Task<bool> requestMicrophoneAccess() = 0;
    virtual QCoro::Task<AuthorizationStatus> requestSpeechAuthorization() = 0;
};

} // namespace nuvra
