#include "core/Utterance.h"

namespace nuvra {

Json Utterance::toJson() const {
    Json object = Json::object();
    object["id"] = json::fromUuid(id);
    object["speaker"] = json::fromString(speaker);
    object["text"] = json::fromString(text);
    object["timestamp"] = timestamp;
    return object;
}

DecodingResult<Utterance> Utterance::fromJson(const Json& value, const QString& path) {
    json::ObjectReader reader(value, path);
    // Braced initialisation reads the members in order, so the first wrong one is the one reported.
    Utterance utterance{reader.uuid("id"), reader.string("speaker"), reader.string("text"),
                        reader.number("timestamp")};
    return reader.finish(std::move(utterance));
}

} // namespace nuvra
