// The crash-recovery copy of a meeting: whatever the preferences file holds after a crash or a hand
// edit is read back with MeetingSession::decode. A copy that decodes must survive its own round
// trip, or the next crash would recover a different meeting.
#include "FuzzInput.h"

#include "core/MeetingSession.h"

using namespace nuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto decoded = MeetingSession::decode(fuzz::bytes(data, size));
    if (!decoded)
        return 0;
    const QByteArray encoded = decoded->encode();
    const auto again = MeetingSession::decode(encoded);
    fuzz::require(bool(again), "an encoded session decodes");
    // A URL is compared by its encoded text: Qt keeps a literal "#" inside a fragment apart from the
    // "%23" it writes for it, although both name the same file.
    MeetingSession left = *decoded;
    MeetingSession right = *again;
    fuzz::require(left.audioFileURL.has_value() == right.audioFileURL.has_value() &&
                      (!left.audioFileURL || left.audioFileURL->toString(QUrl::FullyEncoded) ==
                                                 right.audioFileURL->toString(QUrl::FullyEncoded)),
                  "a decoded audio file URL encodes and decodes back equal");
    left.audioFileURL.reset();
    right.audioFileURL.reset();
    fuzz::require(left == right, "a decoded session encodes and decodes back equal");
    fuzz::require(again->encode() == encoded, "encoding a decoded session is stable");
    // Nothing in a session is invented: its encoding stays within a bound of the input.
    fuzz::require(encoded.size() <= 64 * qsizetype(size) + 4096,
                  "the encoding stays within a bound of the input");
    return 0;
}
