/*
 * Implements the meeting record: its derived figures, its small edits and its JSON form. Edits
 * find their target by a linear search on the id and touch the first match only, leaving the order
 * of the lists alone. For storage, encode dumps what toJson builds, and decode parses the text and
 * hands it to fromJson, where one ObjectReader collects the first failure. toJson and fromJson
 * have to agree on member names and on which members may be absent, or a written record could not
 * be read back.
 */
#include "core/MeetingSession.h"

#include "core/MeetingText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvra {

namespace {

// Spaces and tabs, as opposed to line breaks.
bool isHorizontalSpace(QChar c) {
    // A tab is a control character in Unicode, not a space separator, so it needs its own test.
    // Line breaks are control characters too and therefore do not count here.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedOfHorizontalSpace(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    // Stopping at begin keeps a text of nothing but spaces from running past its start: both ends
    // meet and the result is empty.
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QList<Suggestion> suggestionsWhereArchived(const QList<Suggestion>& suggestions, bool archived) {
    QList<Suggestion> result;
    for (const Suggestion& suggestion : suggestions) {
        if (suggestion.isArchived == archived)
            result.append(suggestion);
    }
    return result;
}

void setArchived(QList<Suggestion>& suggestions, const QUuid& id, bool archived) {
    for (Suggestion& suggestion : suggestions) {
        if (suggestion.id == id) {
            suggestion.isArchived = archived;
            return;
        }
    }
}

template <typename Record> Json recordArray(const QList<Record>& records) {
    // Starting from an explicit array makes an empty list come out as []. A default Json is null,
    // which ObjectReader::list refuses for these required members.
    Json array = Json::array();
    for (const Record& record : records)
        array.push_back(record.toJson());
    return array;
}

} // namespace

double MeetingSession::duration(Date now) const {
    if (!startTime)
        return 0;
    // A set end time wins over now. Started at second 100, ended at 700 and paused for 60, the
    // meeting lasted 700 - 100 - 60 = 540 seconds, shown as "09:00".
    return endTime.value_or(now).secondsSince(*startTime) - pausedDuration;
}

QString MeetingSession::formattedDuration(Date now) const {
    return MeetingText::timeLabel(duration(now));
}

QList<Suggestion> MeetingSession::archivedSuggestions() const {
    return suggestionsWhereArchived(suggestions, true);
}

QList<Suggestion> MeetingSession::activeSuggestions() const {
    return suggestionsWhereArchived(suggestions, false);
}

QString MeetingSession::transcriptText() const {
    QStringList lines;
    lines.reserve(utterances.size());
    for (const Utterance& utterance : utterances)
        lines.append(MeetingText::speakerDisplayName(*this, utterance.speaker) + QStringLiteral(": ") +
                     utterance.text);
    return lines.join(u'\n');
}

void MeetingSession::addTag(const QString& tag) {
    // Trimming comes before the duplicate check, so " budget " is not added beside "budget".
    const QString trimmed = trimmedOfHorizontalSpace(tag);
    if (trimmed.isEmpty() || tags.contains(trimmed))
        return;
    tags.append(trimmed);
}

void MeetingSession::archiveSuggestion(const QUuid& id) {
    setArchived(suggestions, id, true);
}

void MeetingSession::unarchiveSuggestion(const QUuid& id) {
    setArchived(suggestions, id, false);
}

void MeetingSession::upsertUtterance(const Utterance& utterance) {
    for (Utterance& existing : utterances) {
        if (existing.id == utterance.id) {
            // The whole record is replaced, so a text set earlier through updateUtteranceText
            // gives way to the incoming one. Assigning in place keeps the utterance's position in
            // the transcript.
            existing = utterance;
            return;
        }
    }
    utterances.append(utterance);
}

void MeetingSession::updateUtteranceText(const QUuid& id, const QString& text) {
    for (Utterance& utterance : utterances) {
        if (utterance.id == id) {
            utterance.text = text;
            return;
        }
    }
}

Json MeetingSession::ChatMessage::toJson() const {
    Json object = Json::object();
    object["id"] = json::fromUuid(id);
    object["question"] = json::fromString(question);
    object["answer"] = json::fromString(answer);
    object["timestamp"] = json::fromDate(timestamp);
    return object;
}

DecodingResult<MeetingSession::ChatMessage> MeetingSession::ChatMessage::fromJson(const Json& value,
                                                                                  const QString& path) {
    // The reader keeps a reference to value, not a copy, so value has to outlive it.
    json::ObjectReader reader(value, path);
    // Braced initialisation reads the members in order, so the first wrong one is the one reported.
    ChatMessage message{reader.uuid("id"), reader.string("question"), reader.string("answer"),
                        reader.date("timestamp")};
    return reader.finish(std::move(message));
}

Json MeetingSession::toJson() const {
    // Json is an ordered type, so the order of the assignments below is the order of the members
    // in the text.
    Json object = Json::object();
    object["id"] = json::fromUuid(id);
    object["title"] = json::fromString(title);
    // Absent optionals are skipped rather than written as null; the reader takes both as absent.
    if (startTime)
        object["startTime"] = json::fromDate(*startTime);
    if (endTime)
        object["endTime"] = json::fromDate(*endTime);
    object["captureMode"] = json::fromString(rawValue(captureMode));
    object["utterances"] = recordArray(utterances);
    object["suggestions"] = recordArray(suggestions);
    if (summary)
        object["summary"] = json::fromString(*summary);
    object["actionItems"] = json::fromStringList(actionItems);
    object["speakerNames"] = json::fromStringMap(speakerNames);
    object["tags"] = json::fromStringList(tags);
    if (audioFileURL)
        object["audioFileURL"] = json::fromUrl(*audioFileURL);
    object["pausedDuration"] = pausedDuration;
    object["chatMessages"] = recordArray(chatMessages);
    return object;
}

DecodingResult<MeetingSession> MeetingSession::fromJson(const Json& value, const QString& path) {
    json::ObjectReader reader(value, path);
    // Read in declaration order, so the first wrong member is the one reported.
    MeetingSession session;
    session.id = reader.uuid("id");
    session.title = reader.string("title");
    session.startTime = reader.optionalDate("startTime");
    session.endTime = reader.optionalDate("endTime");
    session.captureMode = reader.vocabulary("captureMode", &captureModeFromRawValue, "a capture mode");
    // Element readers get their full path, so a bad speaker in the third utterance is reported as
    // "utterances[2].speaker". After a failure the remaining reads only yield defaults, and finish
    // discards the half-filled session.
    session.utterances = reader.list("utterances", &Utterance::fromJson);
    session.suggestions = reader.list("suggestions", &Suggestion::fromJson);
    session.summary = reader.optionalString("summary");
    session.actionItems = reader.stringList("actionItems");
    session.speakerNames = reader.stringMap("speakerNames");
    session.tags = reader.stringList("tags");
    session.audioFileURL = reader.optionalUrl("audioFileURL");
    session.pausedDuration = reader.number("pausedDuration");
    session.chatMessages = reader.list("chatMessages", &ChatMessage::fromJson);
    return reader.finish(std::move(session));
}

QByteArray MeetingSession::encode() const {
    return json::dump(toJson());
}

Result<MeetingSession> MeetingSession::decode(QByteArrayView text) {
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed)
        return RecordDecodingError::invalidJson();
    // No path is given, so the session is the top of the record and error paths start at its own
    // members.
    DecodingResult<MeetingSession> session = fromJson(*parsed);
    // DecodingResult and Result carry different error types, so the outcome is unpacked and
    // wrapped again instead of being returned directly.
    if (!session)
        return session.error();
    return std::move(session).value();
}

} // namespace nuvra
