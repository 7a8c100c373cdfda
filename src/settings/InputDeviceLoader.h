#pragma once

#include "engine/AudioCapture.h"

#include <QList>
#include <QObject>

#include <memory>

namespace nuvra {

class AudioSystem;

// Reads the machine's input devices on a worker thread. Only the most recently started read reports
// its list, so a slow earlier one cannot bring back a stale list. The read holds the audio system,
// never the loader: one that ends after the loader has gone reports nowhere.
class InputDeviceLoader : public QObject {
    Q_OBJECT

public:
    explicit InputDeviceLoader(std::shared_ptr<AudioSystem> audioSystem, QObject* parent = nullptr);

    void load();

Q_SIGNALS:
    // The newest read ended; an empty list when the machine offers no input device.
    void loaded(const QList<nuvra::AudioCapture::InputDevice>& devices);

private:
    std::shared_ptr<AudioSystem> m_audioSystem;
    // Counts the reads started, so that only the newest reports.
    quint64 m_loads = 0;
};

} // namespace nuvra
