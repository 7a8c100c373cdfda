// The start of the harnesses whose parsers warn about each odd input they meet (nuvra_fuzzer's
// QUIET_LOGS): the warnings would fill the fuzzer's log and slow every run.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    nuvra::fuzz::quietLogs();
    return 0;
}
