#pragma once

#include <QStringList>

namespace nuvra::bench {

// The command line of the benchmarks that repeat what they measure: "--rounds N" (at least one) and
// "-v", which prints every long stall as it happens.
struct BenchArguments {
    int rounds = 5;
    bool verbose = false;

    static BenchArguments parse(const QStringList& arguments);
};

} // namespace nuvra::bench
