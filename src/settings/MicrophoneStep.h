#pragma once

#include "engine/AudioCapture.h"

#include <QList>
#include <QWidget>

class QButtonGroup;

namespace nuvra {

class AppSettings;

// The onboarding's microphone: "System Default" and each input device as a choice, the stored one
// checked. A pick is stored at once; a stored device that is not in the list stays stored, with no
// choice checked.
class MicrophoneStep : public QWidget {
    Q_OBJECT

public:
    MicrophoneStep(AppSettings& settings, const QList<AudioCapture::InputDevice>& devices,
                   QWidget* parent = nullptr);

    // Offers these devices in place of those shown (the list arrives while the step may be shown).
    void showDevices(const QList<AudioCapture::InputDevice>& devices);

private:
    void showSelectedMic();

    AppSettings& m_settings;
    QWidget* m_micChoices;
    QButtonGroup* m_micGroup;
};

} // namespace nuvra
