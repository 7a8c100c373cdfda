// The model list a local Ollama server sends from "/api/tags", read with
// OllamaProvider::modelsFromTags. Whatever the server says, the list holds exactly the named
// entries of a "models" list of objects, in order, each shown without the ":latest" tag.
#include "FuzzInput.h"

#include "services/JsonHttpClient.h"
#include "services/OllamaProvider.h"

#include <algorithm>

using namespace nuvra;
using json = nlohmann::json;

namespace {

// The ids the reply names, or none when it is not of the documented shape
// {"models": [{"name": ..., ...}, ...]}.
QStringList namedIds(const json& reply) {
    if (!reply.is_object() || !reply.contains("models") || !reply.at("models").is_array())
        return {};
    const json& models = reply.at("models");
    if (!std::all_of(models.begin(), models.end(), [](const json& each) { return each.is_object(); }))
        return {};
    QStringList ids;
    for (const json& model : models) {
        if (model.contains("name") && model.at("name").is_string())
            ids.append(QString::fromStdString(model.at("name").get<std::string>()));
    }
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body = fuzz::bytes(data, size).toByteArray();
    const QList<AIModel> models = OllamaProvider::modelsFromTags(body);

    // {"name":""} is the shortest entry that names a model.
    fuzz::require(models.size() * 11 <= qsizetype(size), "each model takes an entry of the reply");
    const QStringList ids = namedIds(JsonHttpClient::parseBody(body));
    fuzz::require(models.size() == ids.size(), "every named entry is a model, and nothing else is");

    const QString latest = QStringLiteral(":latest");
    for (qsizetype i = 0; i < models.size(); ++i) {
        const AIModel& model = models.at(i);
        fuzz::require(model.id == ids.at(i), "the models keep the reply's names and order");
        fuzz::require(model.id.toUtf8().size() <= qsizetype(size), "a model's id comes from the reply");
        fuzz::require(model.providerID == QStringLiteral("ollama"), "a model belongs to Ollama");
        fuzz::require(model.id.endsWith(latest) ? model.displayName + latest == model.id
                                                : model.displayName == model.id,
                      "the shown name is the id without its \":latest\" tag");
    }
    return 0;
}
