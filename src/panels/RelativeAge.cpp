/*
 * Turns the seconds between two dates into a short age by splitting them into days, hours, minutes
 * and seconds, then naming the largest non-zero unit and its smaller neighbour.
 */
#include "panels/RelativeAge.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace nuvra {

QString relativeAgeText(Date since, Date now) {
    const double elapsed = now.secondsSince(since);
    // A negative or non-finite span becomes 0, and fractions are cut off: 59.9 gives 59.
    qint64 rest = std::isfinite(elapsed) && elapsed > 0 ? qint64(elapsed) : 0;
    struct Unit {
        qint64 seconds;
        const char* one;
        const char* many;
    };
    static constexpr std::array<Unit, 4> units{
        {{86400, "day", "days"}, {3600, "hr", "hr"}, {60, "min", "min"}, {1, "sec", "sec"}}};

    std::array<qint64, 4> counts{};
    for (std::size_t i = 0; i < units.size(); ++i) {
        counts[i] = rest / units[i].seconds;
        rest -= counts[i] * units[i].seconds;
    }
    std::size_t largest = 0;
    // Stops at seconds even when all counts are 0, which gives "0 sec". For 3605 the counts are 0,
    // 1, 0, 5 and the text is "1 hr", because the minutes beside it are 0.
    while (largest + 1 < units.size() && counts[largest] == 0)
        ++largest;

    const auto part = [&](std::size_t i) {
        return QStringLiteral("%1 %2").arg(counts[i]).arg(
            QLatin1String(counts[i] == 1 ? units[i].one : units[i].many));
    };
    QStringList parts{part(largest)};
    // The next smaller unit follows when it has something to say.
    if (largest + 1 < units.size() && counts[largest + 1] != 0)
        parts.append(part(largest + 1));
    return parts.join(QStringLiteral(", "));
}

} // namespace nuvra
