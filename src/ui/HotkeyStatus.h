#pragma once

namespace nuvra {

// What a window may know of the global hot key: whether the desktop offers global keys and whether
// the stored combination is grabbed now. The application shell's hot-key manager answers it; the
// windows that let the user change the combination (the settings, the onboarding) read it right after
// they post "hotkeyChanged", which re-registers the key before the post returns. Main thread.
class HotkeyStatus {
public:
    virtual ~HotkeyStatus() = default;

    virtual bool isAvailable() const = 0;
    virtual bool isRegistered() const = 0;
};

} // namespace nuvra
