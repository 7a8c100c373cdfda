// A provider's reply to the suggestion prompt: prose, code fences and JSON in any mix, read strictly
// and then loosely. Whatever comes back, the parser must give suggestions the cards can show:
// a confidence within 0...1, and no more text than the reply held.
#include "FuzzInput.h"

#include "engine/SuggestionEngine.h"

using namespace nuvra;

namespace {

void check(const QList<Suggestion>& suggestions, qsizetype inputUnits) {
    qsizetype total = 0;
    for (const Suggestion& suggestion : suggestions) {
        fuzz::require(suggestion.confidence >= 0.0 && suggestion.confidence <= 1.0,
                      "a parsed suggestion's confidence lies in 0...1");
        fuzz::require(!suggestion.id.isNull(), "a parsed suggestion has an id");
        total += suggestion.text.size() + suggestion.triggerContext.size();
    }
    fuzz::require(total <= inputUnits, "the suggestions hold no more text than the reply");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the way in: the whole reply, or the loose reading of an extracted object.
    const bool loose = data[0] & 1;
    ++data;
    --size;
    if (loose) {
        check(SuggestionEngine::parseSuggestionsLoose(fuzz::bytes(data, size)), qsizetype(size));
    } else {
        const QString reply = fuzz::text(data, size);
        check(SuggestionEngine::parseSuggestions(reply), reply.toUtf8().size());
    }
    return 0;
}
