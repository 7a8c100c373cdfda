/*
 * Times a step together with the event handling it sets off, then reduces the runs to median and
 * maximum.
 */
#include "Timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace nuvra::bench {

Timing timeSteps(int runs, const std::function<void(int)>& step, const std::function<void(int)>& after) {
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        step(run);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        times.append(timer.nsecsElapsed() / 1e6);
        if (after) {
            after(run);
            QCoreApplication::processEvents();
        }
    }
    // Without runs, max_element would return the end iterator, which must not be dereferenced.
    if (times.isEmpty())
        return {};
    return {median(times), *std::max_element(times.cbegin(), times.cend())};
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    // An even count gives the upper middle value: of four, index 2, the third smallest.
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace nuvra::bench
