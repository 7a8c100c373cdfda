// Loads a speech model with the decoder while holding a file open, as the application holds its
// connections: run by the decoder's test over a model whose files are named pipes that nobody
// writes, so that the trial load blocks until the test kills this process. Prints "loading" first.
#include "engine/PocketSphinxDecoder.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    QFile held(QString::fromLocal8Bit(argv[4]));
    if (!held.open(QIODevice::ReadOnly))
        return 2;
    std::puts("loading");
    std::fflush(stdout);
    const nuvra::SpeechModel model{QStringLiteral("en-US"), QString::fromLocal8Bit(argv[1]),
                                   QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])};
    return nuvra::PocketSphinxDecoder::load(model) ? 0 : 1;
}
