#pragma once

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace nuvra::test {

// Whether the test runs under Valgrind, which changes how some system services answer in time.
inline bool runningOnValgrind() {
#ifdef RUNNING_ON_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

} // namespace nuvra::test
