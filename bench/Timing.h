#pragma once

#include <QList>

#include <functional>

namespace nuvra::bench {

// Milliseconds over several runs of one step.
struct Timing {
    double median = 0;
    double longest = 0;
};

// Runs `step` `runs` times (with the run's number), each timed until the events it posted are handled,
// so a window's repaint of the change counts; `after`, when given, follows each run untimed, to undo
// what the step did.
Timing timeSteps(int runs, const std::function<void(int)>& step, const std::function<void(int)>& after = {});

// The middle value; 0 for none.
double median(QList<double> values);

} // namespace nuvra::bench
