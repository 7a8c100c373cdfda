#pragma once

#include <QString>

namespace nuvra::test {

// What an application test needs of the test session beyond its X server.
struct SessionNeeds {
    bool microphone = false;
    bool xdotool = false;
};

// The first part of the test session that is missing, said as a sentence; empty when all are there.
QString whatTheSessionLacks(SessionNeeds needs);

} // namespace nuvra::test
