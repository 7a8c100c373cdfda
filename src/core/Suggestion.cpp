/*
 * Builds suggestions and moves them in and out of JSON, along two separate paths. A loosely formed
 * object with "trigger_context" goes through fromDictionary, which fills gaps and passes on to
 * create for a new id and time. The saved form with "triggerContext" is written by toJson and read
 * back by fromJson, which expects the listed fields and keeps the stored id, date and archive
 * flag. Both readers recognise a category through its raw value, so those strings are part of the
 * saved format.
 */
#include "core/Suggestion.h"
#include "core/RawValue.h"

#include <QHash>

namespace nuvra {

// Parsing a raw value searches this list, so a new category must be added here as well as to the
// switches below; otherwise it could be written but not read back.
QList<SuggestionCategory> allSuggestionCategories() {
    return {SuggestionCategory::question, SuggestionCategory::fact, SuggestionCategory::connection};
}

QString rawValue(SuggestionCategory category) {
    switch (category) {
    case SuggestionCategory::question:
        return QStringLiteral("question");
    case SuggestionCategory::fact:
        return QStringLiteral("fact");
    case SuggestionCategory::connection:
        return QStringLiteral("connection");
    }
    // A value outside the enumeration is undefined behaviour here, whereas displayName and
    // symbolName give an empty string for it.
    Q_UNREACHABLE();
    return {};
}

std::optional<SuggestionCategory> suggestionCategoryFromRawValue(QStringView rawValue) {
    return caseWithRawValue(allSuggestionCategories(), rawValue);
}

QString displayName(SuggestionCategory category) {
    switch (category) {
    case SuggestionCategory::question:
        return QStringLiteral("Question");
    case SuggestionCategory::fact:
        return QStringLiteral("Fact");
    case SuggestionCategory::connection:
        return QStringLiteral("Connection");
    }
    return {};
}

QString symbolName(SuggestionCategory category) {
    switch (category) {
    case SuggestionCategory::question:
        return QStringLiteral("questionmark.bubble.fill");
    case SuggestionCategory::fact:
        return QStringLiteral("checkmark.seal.fill");
    case SuggestionCategory::connection:
        return QStringLiteral("link");
    }
    return {};
}

// The argument is a QString, so this calls Qt's own overload and does not recurse.
size_t qHash(SuggestionCategory category, size_t seed) noexcept {
    return qHash(rawValue(category), seed);
}

Suggestion Suggestion::create(SuggestionCategory category, QString text, double confidence,
                              QString triggerContext) {
    Suggestion suggestion;
    suggestion.id = QUuid::createUuid();
    suggestion.category = category;
    suggestion.text = std::move(text);
    // Held to 0 through 1: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    suggestion.confidence = confidence <= 0 ? 0.0 : confidence > 1 ? 1.0 : confidence;
    suggestion.createdAt = Date::now();
    suggestion.isArchived = false;
    suggestion.triggerContext = std::move(triggerContext);
    return suggestion;
}

// Only category and text are required, and a category must match exactly: "Fact" gives nothing,
// "fact" is accepted. Text is checked for its type alone, so an empty string passes.
std::optional<Suggestion> Suggestion::fromDictionary(const Json& object) {
    if (!object.is_object() || object.empty())
        return std::nullopt;

    const auto category = object.find("category");
    if (category == object.end() || !category->is_string())
        return std::nullopt;
    const std::optional<SuggestionCategory> parsedCategory =
        suggestionCategoryFromRawValue(QString::fromStdString(category->get<std::string>()));
    if (!parsedCategory)
        return std::nullopt;

    const auto text = object.find("text");
    if (text == object.end() || !text->is_string())
        return std::nullopt;

    const auto confidence = object.find("confidence");
    // A missing or non-numeric confidence, such as "high", counts as 0.5. Numbers out of range are
    // kept here and clamped by create.
    const double parsedConfidence =
        confidence != object.end() && confidence->is_number() ? confidence->get<double>() : 0.5;

    const auto triggerContext = object.find("trigger_context");
    const QString parsedTriggerContext = triggerContext != object.end() && triggerContext->is_string()
                                             ? QString::fromStdString(triggerContext->get<std::string>())
                                             : QString();

    return create(*parsedCategory, QString::fromStdString(text->get<std::string>()), parsedConfidence,
                  parsedTriggerContext);
}

// The key names must stay in step with those fromJson reads, or saved suggestions no longer load.
Json Suggestion::toJson() const {
    Json object = Json::object();
    object["id"] = json::fromUuid(id);
    object["category"] = json::fromString(rawValue(category));
    object["text"] = json::fromString(text);
    object["confidence"] = confidence;
    object["createdAt"] = json::fromDate(createdAt);
    object["isArchived"] = isArchived;
    object["triggerContext"] = json::fromString(triggerContext);
    return object;
}

// Does not go through create, which would replace the id and creation time and clear the archive
// flag. There is no early return: the fields are read in turn, and finish gives the outcome.
DecodingResult<Suggestion> Suggestion::fromJson(const Json& value, const QString& path) {
    json::ObjectReader reader(value, path);
    // Braced initialisation reads the members in order, so the first wrong one is the one reported.
    Suggestion suggestion{
        reader.uuid("id"),
        reader.vocabulary("category", &suggestionCategoryFromRawValue, "a suggestion category"),
        reader.string("text"),
        reader.number("confidence"),
        reader.date("createdAt"),
        reader.boolean("isArchived"),
        reader.string("triggerContext")};
    return reader.finish(std::move(suggestion));
}

} // namespace nuvra
