#pragma once

#include <QByteArray>
#include <QProcess>

namespace nuvra::test {

// Another application's window (tests/app/support-bin/FocusWindow.cpp) that holds the keyboard focus
// while it lives, for the keys a person presses while working elsewhere.
class OtherApplication {
public:
    OtherApplication() = default;
    OtherApplication(const OtherApplication&) = delete;
    OtherApplication& operator=(const OtherApplication&) = delete;
    ~OtherApplication();

    // Starts it and waits until its window has the focus; false when it never gets it.
    bool start();

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace nuvra::test
