#pragma once

#include "core/Date.h"
#include "core/JsonCoding.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace nuvra {

// The kind of a live suggestion. Stored and written as its raw value, which equals the case name.
enum class SuggestionCategory {
    question,   // a follow-up question the user should ask
    fact,       // a key fact, number or decision that should be noted
    connection, // a link between the discussion and the user's prior knowledge or notes
};

// Every category, in the order views group and filter by.
QList<SuggestionCategory> allSuggestionCategories();

QString rawValue(SuggestionCategory category);
// Exact, case-sensitive match of a raw value; any other text gives nothing.
std::optional<SuggestionCategory> suggestionCategoryFromRawValue(QStringView rawValue);

// How every view, page and file names a category: "Question", "Fact", "Connection".
QString displayName(SuggestionCategory category);
// The symbol every view and page draws for a category: "questionmark.bubble.fill",
// "checkmark.seal.fill", "link".
QString symbolName(SuggestionCategory category);

// Hashed by raw value, like every closed vocabulary.
size_t qHash(SuggestionCategory category, size_t seed = 0) noexcept;

// One live suggestion of the copilot.
//
// JSON form: {"id": UUID, "category": raw value, "text": string, "confidence": number,
// "createdAt": date, "isArchived": boolean, "triggerContext": string}, written in this order, all
// seven required on reading (triggerContext is written even when empty).
struct Suggestion {
    QUuid id;
    SuggestionCategory category = SuggestionCategory::question;
    QString text;
    // The provider's confidence, kept within 0...1 by the builders below.
    double confidence = 0;
    Date createdAt;
    bool isArchived = false;
    // A brief quote from the transcript that prompted the suggestion; empty when none was given.
    QString triggerContext;

    // A new suggestion as the system builds one: a fresh id, created now, not archived, the
    // confidence clamped to 0...1 (at or below 0 gives 0, above 1 gives 1).
    static Suggestion create(SuggestionCategory category, QString text, double confidence,
                             QString triggerContext = {});

    // The loose reading of one item of a provider's suggestion reply (one parsed JSON object).
    // Nothing when the value is not an object or is empty, when "category" is not a string holding a
    // raw value, or when "text" is not a string. "confidence" defaults to 0.5 unless it is a number,
    // "trigger_context" (with an underscore) to the empty string unless it is a string.
    static std::optional<Suggestion> fromDictionary(const Json& object);

    Json toJson() const;
    // path is where the object sits in the stored record, for the error.
    static DecodingResult<Suggestion> fromJson(const Json& value, const QString& path = {});

    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

} // namespace nuvra
