#pragma once

namespace nuvra::bench {

// Runs the event loop for `ms` milliseconds, as an idle app would.
void spin(int ms);

} // namespace nuvra::bench
