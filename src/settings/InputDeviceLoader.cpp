/*
 * Runs the device query as a background job and emits its result, each new load() outdating the
 * ones before it.
 */
#include "settings/InputDeviceLoader.h"

#include "core/BackgroundJob.h"
#include "engine/AudioSystem.h"

namespace nuvra {

InputDeviceLoader::InputDeviceLoader(std::shared_ptr<AudioSystem> audioSystem, QObject* parent)
    : QObject(parent)
    , m_audioSystem(std::move(audioSystem)) {}

void InputDeviceLoader::load() {
    // The job's callback keeps this number: after two quick loads the first holds 1, finds m_loads
    // at 2 and drops its list.
    const quint64 load = ++m_loads;
    std::shared_ptr<AudioSystem> system = m_audioSystem;
    BackgroundJob::run(
        [system] {
            return system ? AudioCapture::availableInputDevices(*system) : QList<AudioCapture::InputDevice>{};
        },
        this,
        [this, load](const QList<AudioCapture::InputDevice>& devices) {
            if (load != m_loads)
                return;
            Q_EMIT loaded(devices);
        });
}

} // namespace nuvra
