/*
 * Sets up the shared thread pool and scales job progress.
 */
#include "core/BackgroundJob.h"

#include <algorithm>

namespace nuvra {

QThreadPool* BackgroundJob::pool() {
    static QThreadPool* const pool = [] {
        QThreadPool* global = QThreadPool::globalInstance();
        // Done once, and only raises the limit: 2 becomes 8, 16 stays 16.
        global->setMaxThreadCount(std::max(global->maxThreadCount(), minimumThreads));
        return global;
    }();
    return pool;
}

double BackgroundJob::fraction(int value, int minimum, int maximum) {
    // An empty range would divide by zero.
    if (maximum <= minimum)
        return 0;
    return std::clamp(double(value - minimum) / double(maximum - minimum), 0.0, 1.0);
}

} // namespace nuvra
