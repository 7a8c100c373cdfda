// Loads a speech model with the decoder: run by the decoder's test over a model whose files are named
// pipes that nobody writes, so that the trial load blocks until the test kills this process. Prints
// "loading" first.
#include "engine/PocketSphinxDecoder.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    std::puts("loading");
    std::fflush(stdout);
    const nuvra::SpeechModel model{QStringLiteral("en-US"), QString::fromLocal8Bit(argv[1]),
                                   QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])};
    return nuvra::PocketSphinxDecoder::load(model) ? 0 : 1;
}
