#include "core/BackgroundJob.h"

#include <algorithm>

namespace nuvra {

QThreadPool* BackgroundJob::pool() {
    return QThreadPool::globalInstance();
}

double BackgroundJob::fraction(int value, int minimum, int maximum) {
    if (maximum <= minimum)
        return 0;
    return std::clamp(double(value - minimum) / double(maximum - minimum), 0.0, 1.0);
}

} // namespace nuvra
