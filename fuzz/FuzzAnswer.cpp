// The entry of the harnesses of the web clients' replies (nuvra_fuzzer's ANSWER): every non-empty
// input becomes one answer for the harness's checkAnswer.
#include "FuzzAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    nuvra::fuzz::checkAnswer(nuvra::fuzz::answer(data, size));
    return 0;
}
