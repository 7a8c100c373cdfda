#pragma once

namespace nuvra::bench {

// This process's memory as the kernel counts it (/proc/self/status), in MB; 0 where it cannot be read.
double residentMB();
// The most resident memory the process has held so far.
double peakResidentMB();

} // namespace nuvra::bench
