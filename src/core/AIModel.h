#pragma once

#include "core/Result.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>

namespace nuvra {

// One model the user can pick for a provider. The id is what the service expects as its model
// argument; the settings keep only that id, so the JSON form exists for exchange, not storage.
// JSON: {"id": ..., "displayName": ..., "providerID": ...}, every member a required string.
struct AIModel {
    QString id;
    QString displayName;
    // The raw value of the provider kind the model belongs to.
    QString providerID;

    // Two providers may list the same id under different names (a model reached directly and
    // through a router), so equality looks at every field, not just the id.
    friend bool operator==(const AIModel&, const AIModel&) = default;

    nlohmann::ordered_json toJson() const;
    static Result<AIModel> fromJson(const nlohmann::ordered_json& json);
};

size_t qHash(const AIModel& model, size_t seed = 0) noexcept;

} // namespace nuvra
