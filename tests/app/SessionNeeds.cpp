/*
 * Checks the session's prerequisites in a fixed order and returns at the first gap, so a test can
 * fail early with advice.
 */
#include "SessionNeeds.h"

#include "SpeechFixture.h"

namespace nuvra::test {

QString whatTheSessionLacks(SessionNeeds needs) {
    // Required by every caller; looks only for the variable and opens no connection.
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        return QStringLiteral("No X server: run the tests inside tests/session/run, which starts Xvfb.");
    if (needs.microphone && SpeechFixture::testMicrophone().isEmpty())
        return QStringLiteral(
            "No test microphone: run the tests inside tests/session/run, which starts PulseAudio.");
    // Runs a command that presses no keys, and only when the caller asked for xdotool.
    if (needs.xdotool && !SpeechFixture::run(QStringLiteral("xdotool"), {QStringLiteral("version")}))
        return QStringLiteral("xdotool is needed to press the hot key.");
    return {};
}

} // namespace nuvra::test
