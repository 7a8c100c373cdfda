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
    fuzz::require(*again == *decoded, "a decoded session encodes and decodes back equal");
    fuzz::require(again->encode() == encoded, "encoding a decoded session is stable");
    // Nothing in a session is invented: its encoding stays within a bound of the input.
    fuzz::require(encoded.size() <= 64 * qsizetype(size) + 4096,
                  "the encoding stays within a bound of the input");
    return 0;
}
