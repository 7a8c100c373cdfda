/*
 * Converts between seconds counted from 2001 and the system clock or QDateTime by shifting with
 * referenceUnixSeconds.
 */
#include "Date.h"

#include <chrono>
#include <cmath>

namespace nuvra {

Date Date::now() {
    using namespace std::chrono;
    const auto sinceEpoch = duration<double>(system_clock::now().time_since_epoch()).count();
    return Date(sinceEpoch - double(referenceUnixSeconds));
}

Date Date::fromDateTime(const QDateTime& dateTime) {
    return Date(double(dateTime.toMSecsSinceEpoch()) / 1000.0 - double(referenceUnixSeconds));
}

QDateTime Date::toDateTime() const {
    const double unixMs = (m_seconds + double(referenceUnixSeconds)) * 1000.0;
    // Rounding, not cutting, keeps a millisecond whose double came out just below the whole
    // number.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unixMs)), Qt::UTC);
}

} // namespace nuvra
