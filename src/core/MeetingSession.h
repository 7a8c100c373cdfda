#pragma once

#include "core/CaptureMode.h"
#include "core/Date.h"
#include "core/JsonCoding.h"
#include "core/Result.h"
#include "core/Suggestion.h"
#include "core/Utterance.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace nuvra {

// The record of one meeting: a plain value, identified by its id. A default-constructed record is
// the new, empty one (a fresh id, everything else empty). Its stage follows from its fields: no
// startTime (empty or prepared), startTime without endTime (recording), endTime set (stopped).
//
// JSON form (the crash-recovery copy): one object whose members are named as the fields and written
// in declaration order; startTime, endTime, summary and audioFileURL are left out when absent (a
// missing or null member reads as absent); every other member is required. speakerNames is an
// object from raw label to display name; the lists are arrays of strings or of the records' own
// objects. Members the reader does not know are ignored; anything else wrong fails the whole record.
struct MeetingSession {
    // One live-chat exchange of the copilot panel.
    //
    // JSON form: {"id": UUID, "question": string, "answer": string, "timestamp": date}, written in
    // this order, all four required on reading.
    struct ChatMessage {
        QUuid id;
        QString question;
        QString answer;
        Date timestamp;

        Json toJson() const;
        static DecodingResult<ChatMessage> fromJson(const Json& value, const QString& path = {});

        friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
    };

    QUuid id = QUuid::createUuid();
    QString title;
    std::optional<Date> startTime;
    std::optional<Date> endTime;
    CaptureMode captureMode = CaptureMode::call;
    // The transcript, in order of first arrival.
    QList<Utterance> utterances;
    // Every live suggestion, archived ones included, in order of arrival.
    QList<Suggestion> suggestions;
    std::optional<QString> summary;
    QStringList actionItems;
    // Raw speaker label (an utterance's speaker) to the display name the user gave it.
    QMap<QString, QString> speakerNames;
    QStringList tags;
    // File URL of the recorded audio, when audio recording was on.
    std::optional<QUrl> audioFileURL;
    // Total seconds the recording spent paused.
    double pausedDuration = 0;
    QList<ChatMessage> chatMessages;

    // Seconds recorded: 0 without a start time, else (endTime, or now while recording) minus
    // startTime minus pausedDuration; not clamped.
    double duration(Date now = Date::now()) const;
    // The duration cut toward zero to whole seconds, as "%02d:%02d" minutes and seconds; minutes are
    // not capped at 59 ("62:05").
    QString formattedDuration(Date now = Date::now()) const;
    QList<Suggestion> archivedSuggestions() const;
    QList<Suggestion> activeSuggestions() const;
    // One "display name: text" line per utterance, joined by "\n"; the display name is the
    // speakerNames entry of the raw label, else the raw label itself.
    QString transcriptText() const;

    // Appends the tag trimmed of spaces and tabs (not line breaks), unless that is empty or already a
    // tag (case-sensitive).
    void addTag(const QString& tag);
    // Set or clear isArchived on the first suggestion with this id; no such suggestion changes nothing.
    void archiveSuggestion(const QUuid& id);
    void unarchiveSuggestion(const QUuid& id);
    // Replaces the first utterance with the same id whole, in place, or appends the utterance.
    void upsertUtterance(const Utterance& utterance);
    // Sets the text of the first utterance with this id; no such utterance changes nothing.
    void updateUtteranceText(const QUuid& id, const QString& text);

    QByteArray encode() const;
    static Result<MeetingSession> decode(QByteArrayView text);

    Json toJson() const;
    static DecodingResult<MeetingSession> fromJson(const Json& value, const QString& path = {});

    friend bool operator==(const MeetingSession&, const MeetingSession&) = default;
};

} // namespace nuvra
