#pragma once

#include "engine/AudioCapture.h"
#include "settings/SettingsDependencies.h"
#include "settings/SettingsTabPage.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace nuvra {

class ElidedPathLabel;
class InputDeviceLoader;

// The microphone, speaker detection, the silence time-out, saving the audio with its folder, the
// suggestion sound and the speech language. Each control fills from the store and follows its change
// signals; only the user's own edits write.
//
// The device list is read on a worker thread each time the tab is shown and on "Retry". Only the
// most recently started read applies its result, so a slow earlier one can bring back neither a
// stale list nor a false "Using system default microphone"; a read that ends after the tab has gone
// touches nothing.
class AudioSettingsTab : public SettingsTabPage {
    Q_OBJECT

public:
    struct Language {
        QString label;
        QString identifier;
    };
    // The languages of the "Speech Recognition" picker, in their order.
    static const QList<Language>& languages();

    static constexpr int shortestSilence = 30;
    static constexpr int longestSilence = 600;
    static constexpr int silenceStep = 30;

    explicit AudioSettingsTab(const SettingsDependencies& dependencies, QWidget* parent = nullptr);

    // Starts a new read of the device list; the section shows "Loading devices..." until it ends,
    // unless an earlier read filled the picker.
    void loadDevices();

Q_SIGNALS:
    // A read of the device list reached the tab (for tests and whoever waits on it).
    void devicesLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void devicesArrived(const QList<AudioCapture::InputDevice>& devices);
    void showMicrophoneState();
    void fillDevicePicker();
    void fillSelectedDevice();
    void fillSingleSpeaker();
    void fillSilence();
    void fillAudioRecording();
    void fillAudioFolder();
    void fillSuggestionSound();
    void fillLanguage();
    void checkSpeechModel();
    void chooseAudioFolder();

    SettingsDependencies m_dependencies;
    QList<AudioCapture::InputDevice> m_availableMics;
    bool m_micLoadFailed = false;
    InputDeviceLoader* m_deviceLoader;
    quint64 m_modelChecks = 0;

    QStackedWidget* m_microphone;
    QComboBox* m_devicePicker;
    QPushButton* m_retryButton;
    QCheckBox* m_singleSpeaker;
    QSpinBox* m_silence;
    QCheckBox* m_audioRecording;
    QWidget* m_audioFolderRow;
    ElidedPathLabel* m_audioFolderLabel;
    QPushButton* m_audioFolderButton;
    QCheckBox* m_suggestionSound;
    QComboBox* m_languagePicker;
    QLabel* m_noModelCaption;
};

} // namespace nuvra
