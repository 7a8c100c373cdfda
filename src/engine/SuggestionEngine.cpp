/*
 * Builds the two prompts of a suggestion request, sends them through the provider and turns the
 * reply text into suggestions. generateSuggestions takes a queue turn before it looks up notes and
 * holds it until the reply is parsed, so the requests of one engine do not overlap. Prompt
 * building and parsing are static and keep no state, so they work without an engine. Parsing first
 * tries a reading in which one misshapen item rejects the whole reply, then one that judges the
 * items singly.
 */
#include "engine/SuggestionEngine.h"

#include "core/JsonCoding.h"
#include "engine/ContextEngine.h"

#include <QStringList>

namespace nuvra {

namespace {

// How many vault notes a request may carry; more crowd out the transcript.
constexpr int maxVaultNotes = 5;

// Each text brings its own heading line and no line break at either end; buildSystemPrompt puts
// the blank line in front.
QString focusText(MeetingTemplate meetingTemplate) {
    switch (meetingTemplate) {
    case MeetingTemplate::general:
        return {};
    case MeetingTemplate::oneOnOne:
        return QStringLiteral("This is a 1:1 meeting. Focus on:\n"
                              "- Relationship-building follow-up questions\n"
                              "- Action items and commitments made by each person\n"
                              "- Career development or growth topics mentioned\n"
                              "- Blockers or concerns raised");
    case MeetingTemplate::standup:
        return QStringLiteral("This is a standup/status meeting. Focus on:\n"
                              "- What was completed since last time\n"
                              "- What's planned next\n"
                              "- Blockers or dependencies mentioned\n"
                              "- Keep suggestions extremely brief \u2014 standup pace");
    case MeetingTemplate::brainstorm:
        return QStringLiteral("This is a brainstorming session. Focus on:\n"
                              "- Novel connections between ideas mentioned\n"
                              "- Building on ideas with \"yes, and...\" suggestions\n"
                              "- Identifying themes and patterns in the discussion\n"
                              "- Questions that push thinking deeper");
    case MeetingTemplate::interview:
        return QStringLiteral("This is an interview. Focus on:\n"
                              "- Key qualifications or experience mentioned\n"
                              "- Follow-up questions to dig deeper into responses\n"
                              "- Red flags or inconsistencies to probe\n"
                              "- Technical claims that should be verified");
    case MeetingTemplate::training:
        return QStringLiteral("This is a training session. Focus on:\n"
                              "- Key concepts and terminology being taught\n"
                              "- Questions to clarify material that may be unclear\n"
                              "- Action items or exercises to reinforce learning\n"
                              "- Connections between new material and prior knowledge\n"
                              "- Steps or procedures that should be documented");
    }
    // A new template needs its own case above: reaching this point is undefined behaviour in a
    // release build, so the return below is no fallback.
    Q_UNREACHABLE();
    return {};
}

// The value must already be known to be a string, because get_ref converts nothing; callers test
// is_string() first. The stored bytes are read as UTF-8.
QString fromJsonString(const Json& value) {
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// One item of the reply as the strict reading takes it.
struct RawSuggestion {
    // Kept as text because an unknown category is no error of shape: it costs only its own item,
    // later in parseSuggestions.
    QString category;
    QString text;
    double confidence = 0;
    // Without a value both when the member is absent and when it is a JSON null.
    std::optional<QString> triggerContext;
};

// The strict reading of the reply: every item must carry the category, text and confidence with the
// right JSON types, and trigger_context is a string or null when present. One item out of shape fails
// the whole reply, so that the loose reading gets the chance to save the others.
std::optional<QList<RawSuggestion>> decodeStrictly(QByteArrayView json) {
    const std::optional<Json> root = json::parse(json);
    if (!root || !root->is_object())
        return std::nullopt;
    const auto suggestions = root->find("suggestions");
    if (suggestions == root->end() || !suggestions->is_array())
        return std::nullopt;

    QList<RawSuggestion> items;
    items.reserve(qsizetype(suggestions->size()));
    for (const Json& item : *suggestions) {
        if (!item.is_object())
            return std::nullopt;
        const auto category = item.find("category");
        const auto text = item.find("text");
        const auto confidence = item.find("confidence");
        // Each end test stands before the type test of the same member, since an end iterator must
        // not be dereferenced. A confidence written as 1 passes like 0.8, while a quoted "0.8"
        // rejects the reply; the range is not looked at here.
        if (category == item.end() || !category->is_string() || text == item.end() || !text->is_string() ||
            confidence == item.end() || !confidence->is_number())
            return std::nullopt;
        RawSuggestion raw{fromJsonString(*category), fromJsonString(*text), confidence->get<double>(), {}};
        if (const auto trigger = item.find("trigger_context"); trigger != item.end() && !trigger->is_null()) {
            if (!trigger->is_string())
                return std::nullopt;
            raw.triggerContext = fromJsonString(*trigger);
        }
        items.append(std::move(raw));
    }
    // An empty suggestions array gives an empty list rather than nullopt, so it counts as a good
    // reply and does not set off the loose reading.
    return items;
}

} // namespace

SuggestionEngine::SuggestionEngine(std::shared_ptr<AIProvider> provider, QString modelID,
                                   std::shared_ptr<ContextEngine> contextEngine, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_modelID(std::move(modelID))
    , m_contextEngine(std::move(contextEngine))
    , m_queue(std::make_shared<SerialQueue>()) {}

SuggestionEngine::~SuggestionEngine() = default;

// The arguments are taken by value so that they live in the coroutine's own frame; references
// could dangle once the caller has gone on during a suspension.
QCoro::Task<Result<QList<Suggestion>>>
SuggestionEngine::generateSuggestions(QString transcript, QList<Suggestion> existingSuggestions,
                                      QString calendarContext, QString verbosityLine,
                                      MeetingTemplate meetingTemplate, QString userContext) {
    // Taken before the first suspension, so that nothing of the engine is touched after it: the engine
    // may be gone by the time the provider answers. The queue is declared first so the turn ends before it.
    const std::shared_ptr<SerialQueue> queue = m_queue;
    const std::shared_ptr<AIProvider> provider = m_provider;
    const std::shared_ptr<ContextEngine> contextEngine = m_contextEngine;
    const QString modelID = m_modelID;
    const SerialQueue::Turn turn = co_await queue->turn();

    // Tested after the wait, so even a request with nothing to send is answered in its turn. As it
    // comes before the provider test, an empty transcript succeeds with no suggestions even when
    // no provider is set up.
    if (transcript.trimmed().isEmpty())
        co_return QList<Suggestion>();
    if (!provider)
        co_return Error::message(QStringLiteral("No AI provider is set up, so no suggestions can be made."));

    // Stays empty without a context engine, which makes buildUserPrompt leave out the notes
    // section. The lookup uses the whole transcript, not the trimmed one.
    QString vaultContext;
    if (contextEngine)
        vaultContext = co_await contextEngine->relevantContext(transcript, maxVaultNotes);
    const QString userMessage =
        buildUserPrompt(transcript, vaultContext, existingSuggestions, calendarContext, userContext);
    const QString systemPrompt = buildSystemPrompt(verbosityLine, meetingTemplate);

    const Result<QString> reply = co_await provider->sendMessage(systemPrompt, userMessage, modelID);
    if (!reply)
        co_return reply.error();
    co_return parseSuggestions(*reply);
}

QString SuggestionEngine::verbosityLine(qint64 suggestionVerbosity) {
    switch (suggestionVerbosity) {
    case 0:
        return QStringLiteral(
            "Be extremely concise \u2014 each suggestion must be under 8 words. Use shorthand. Think "
            "sticky-note brevity.");
    case 2:
        return QStringLiteral(
            "Be detailed \u2014 each suggestion should be 2-3 sentences with full context and reasoning.");
    // Takes 1 as well as values outside 0 to 2, so an out-of-range setting still gives a usable
    // line.
    default:
        return QStringLiteral("Be concise \u2014 each suggestion should be 1 sentence max.");
    }
}

QString SuggestionEngine::buildSystemPrompt(const QString& verbosityLine, MeetingTemplate meetingTemplate) {
    QString prompt = QStringLiteral(
        "You are a real-time meeting copilot. Analyze the transcript and generate helpful suggestions.\n");
    // Inserted as it is; the text that follows starts with a line break, so the line needs none of
    // its own.
    prompt += verbosityLine;
    // The member names asked for here are the ones decodeStrictly looks up, so a change has to be
    // made in both places. Renaming a required one here alone would make replies that follow the
    // prompt fail the strict reading; a renamed trigger_context would just be dropped.
    prompt += QStringLiteral(
        "\nBase ALL suggestions on what is actually being discussed in the transcript.\n"
        "Do NOT generate suggestions based on calendar context unless the transcript explicitly mentions "
        "that topic.\n"
        "Do NOT repeat suggestions that have already been given.\n"
        "\n"
        "Respond in JSON format:\n"
        "{\"suggestions\": [{\"category\": \"question|fact|connection\", \"text\": \"...\", \"confidence\": "
        "0.0-1.0, \"trigger_context\": \"brief quote from transcript that triggered this\"}]}\n"
        "\n"
        "Categories:\n"
        "- question: Smart follow-up questions the user should ask\n"
        "- fact: Key facts, numbers, or decisions mentioned that should be noted\n"
        "- connection: Connections between what's being discussed and the user's prior knowledge/notes");
    // The general template has no focus text, and without this test its prompt would end in a
    // stray blank line.
    if (meetingTemplate != MeetingTemplate::general) {
        prompt += QStringLiteral("\n\n");
        prompt += focusText(meetingTemplate);
    }
    return prompt;
}

QString SuggestionEngine::buildUserPrompt(const QString& transcript, const QString& vaultContext,
                                          const QList<Suggestion>& existingSuggestions,
                                          const QString& calendarContext, const QString& userContext) {
    QStringList sections;
    sections.append(QStringLiteral("## Transcript\n") + transcript);
    // The optional sections are tested without trimming, so a text of white space alone still gets
    // its heading.
    if (!calendarContext.isEmpty())
        sections.append(
            QStringLiteral("## Calendar Context (background only \u2014 do NOT generate suggestions "
                           "about this unless the transcript directly discusses it)\n") +
            calendarContext);
    if (!vaultContext.isEmpty())
        sections.append(QStringLiteral("## Relevant Notes from Vault\n") + vaultContext);
    if (!existingSuggestions.isEmpty()) {
        QStringList lines;
        lines.reserve(existingSuggestions.size());
        // An entry reads "- [fact] Launch moved to May" when the raw value of its category is
        // "fact"; the trigger and confidence are not passed on.
        for (const Suggestion& suggestion : existingSuggestions)
            lines.append(QStringLiteral("- [") + rawValue(suggestion.category) + QStringLiteral("] ") +
                         suggestion.text);
        sections.append(QStringLiteral("## Already Suggested (do NOT repeat)\n") + lines.join(u'\n'));
    }
    if (!userContext.isEmpty())
        sections.append(QStringLiteral("## User Context\n") + userContext);
    // Added whatever else is present and kept last, so the demand for JSON follows all the context
    // instead of being buried under it.
    sections.append(QStringLiteral("Generate new suggestions based on the above. Respond ONLY with JSON."));
    return sections.join(QStringLiteral("\n\n"));
}

QList<Suggestion> SuggestionEngine::parseSuggestions(QStringView reply) {
    const qsizetype first = reply.indexOf(u'{');
    const qsizetype last = reply.lastIndexOf(u'}');
    // No brace at all gives -1, and in "} {" the last closing brace lies before the first opening
    // one; both end here, as sliced() needs a valid range.
    if (first < 0 || last < 0 || first >= last)
        return {};
    // The 1 keeps the closing brace: in ok {"a":1} end the braces are at 3 and 9, so 7 characters
    // are cut out, the object without its prose.
    const QByteArray json = reply.sliced(first, last - first + 1).toUtf8();

    const std::optional<QList<RawSuggestion>> items = decodeStrictly(json);
    // This rescues replies in which single items are misshapen. Text that is not JSON fails there
    // as well and comes back as an empty list.
    if (!items)
        return parseSuggestionsLoose(json);

    QList<Suggestion> suggestions;
    for (const RawSuggestion& item : *items) {
        const std::optional<SuggestionCategory> category = suggestionCategoryFromRawValue(item.category);
        // Only this item is dropped: of two well-formed items with the categories "fact" and an
        // unknown word, the first is still returned, and the loose reading is not tried.
        if (!category)
            continue;
        suggestions.append(Suggestion::create(*category, item.text, item.confidence,
                                              item.triggerContext.value_or(QString())));
    }
    return suggestions;
}

QList<Suggestion> SuggestionEngine::parseSuggestionsLoose(QByteArrayView json) {
    const std::optional<Json> root = json::parse(json);
    if (!root || !root->is_object())
        return {};
    const auto items = root->find("suggestions");
    if (items == root->end() || !items->is_array())
        return {};
    // A member that is not an object gives up the whole list before anything is built, so [{...},
    // 5] yields nothing. An object that lacks a member gets past this and is judged on its own
    // below.
    for (const Json& item : *items) {
        if (!item.is_object())
            return {};
    }

    QList<Suggestion> suggestions;
    for (const Json& item : *items) {
        // An item that gives no suggestion is skipped without ending the loop, and the others keep
        // the order of the reply.
        if (std::optional<Suggestion> suggestion = Suggestion::fromDictionary(item))
            suggestions.append(std::move(*suggestion));
    }
    return suggestions;
}

} // namespace nuvra
