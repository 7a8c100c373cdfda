/*
 * Drains the decoder block by block, appending the samples to one buffer.
 */
#include "AudioFileReading.h"

#include "engine/AudioFileDecoder.h"

namespace nuvra::bench {

AudioBuffer readWholeFile(const QString& path) {
    auto decoder = AudioFileDecoder::open(path);
    if (!decoder)
        return {};
    AudioBuffer all{(*decoder)->sampleRate(), (*decoder)->channelCount(), {}};
    for (;;) {
        auto block = (*decoder)->read();
        // A failed read ends the loop as the end does, keeping earlier samples.
        if (!block || !*block)
            break;
        all.samples += (*block)->samples;
    }
    return all;
}

} // namespace nuvra::bench
