/*
 * Searches the list for each flag, ignoring unknown arguments.
 */
#include "BenchArguments.h"

#include <algorithm>

namespace nuvra::bench {

BenchArguments BenchArguments::parse(const QStringList& arguments) {
    BenchArguments parsed;
    // A trailing "--rounds" keeps the default 5; "--rounds abc" converts to 0 and becomes 1.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--rounds"));
        at >= 0 && at + 1 < arguments.size())
        parsed.rounds = std::max(1, arguments.at(at + 1).toInt());
    parsed.verbose = arguments.contains(QStringLiteral("-v"));
    return parsed;
}

} // namespace nuvra::bench
