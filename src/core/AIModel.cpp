/*
 * Converts a model entry to a JSON object and back, and hashes it for Qt's hash containers.
 * Reading checks the members one after another and stops at the first that fails, so the error
 * names that one even when later ones are bad too. Members with other names are ignored.
 */
#include "core/AIModel.h"

#include <QHashFunctions>

#include <optional>

namespace nuvra {

namespace {

Error decodingError(const char* reason) {
    return Error::message(QStringLiteral("The AI model could not be read: %1.").arg(QLatin1String(reason)));
}

// Reads a required string member; an absent member and a member of another type both fail.
std::optional<QString> requiredString(const nlohmann::ordered_json& json, const char* name) {
    const auto member = json.find(name);
    // The type test has to come before get_ref, which throws when the member is not a string. An
    // empty string passes, so an entry with an empty id still reads as a model.
    if (member == json.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get_ref<const std::string&>());
}

} // namespace

nlohmann::ordered_json AIModel::toJson() const {
    return nlohmann::ordered_json{
        {"id", id.toStdString()},
        {"displayName", displayName.toStdString()},
        {"providerID", providerID.toStdString()},
    };
}

Result<AIModel> AIModel::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object())
        return decodingError("it is not a JSON object");
    auto id = requiredString(json, "id");
    if (!id)
        return decodingError("\"id\" is missing or not a string");
    auto displayName = requiredString(json, "displayName");
    if (!displayName)
        return decodingError("\"displayName\" is missing or not a string");
    auto providerID = requiredString(json, "providerID");
    if (!providerID)
        return decodingError("\"providerID\" is missing or not a string");
    return AIModel{std::move(*id), std::move(*displayName), std::move(*providerID)};
}

size_t qHash(const AIModel& model, size_t seed) noexcept {
    // Equal models must hash alike, so mix in only fields that operator== compares.
    return qHashMulti(seed, model.id, model.displayName, model.providerID);
}

} // namespace nuvra
