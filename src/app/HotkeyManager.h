#pragma once

#include "ui/HotkeyStatus.h"

#include <QObject>

#include <functional>
#include <memory>

namespace nuvra {

// The one system-wide hot key that starts and stops a recording while any application is in
// front. The combination is given as the stored key code and modifier mask (the numbering the
// settings keep: key code 40 with mask 768 is Ctrl+Shift+K here; see X11KeyMap) and grabbed on
// the X11 root window through xcb. Every registration first drops the previous grab, so there is
// only ever one. Without an X11 display (a Wayland session without XWayland, or no display) there
// is no global key: register() leaves it unregistered and isAvailable() says so; the rest of the
// application works. Main thread.
class HotkeyManager : public QObject, public HotkeyStatus {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    explicit HotkeyManager(QObject* parent = nullptr);
    ~HotkeyManager() override;

    // Replaces the callback and the grab. A combination that cannot be grabbed (another program
    // holds it, or no key of the keyboard makes it) or that has none of Ctrl, Alt and Super (it
    // would take ordinary typing) leaves no hot key; that is not reported beyond the log, and
    // presses do nothing until a later registration succeeds.
    void registerHotkey(qint64 keyCode, qint64 modifiers, Callback onToggle);

    // The callback of the last registration, empty before the first.
    const Callback& onToggle() const { return m_onToggle; }
    // Whether the desktop offers global keys at all.
    bool isAvailable() const override;
    // Whether a grab is in place now.
    bool isRegistered() const override;

private:
    class Grab;
    Callback m_onToggle;
    std::unique_ptr<Grab> m_grab;
};

} // namespace nuvra
