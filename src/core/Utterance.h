#pragma once

#include "core/JsonCoding.h"

#include <QString>
#include <QUuid>

namespace nuvra {

// One stretch of transcript spoken by one speaker. Speech recognition keeps the id while it refines
// the same segment, so a later version replaces the earlier one in the meeting session.
//
// JSON form: {"id": UUID, "speaker": string, "text": string, "timestamp": number}, written in this
// order, all four required on reading.
struct Utterance {
    QUuid id;
    // The raw label speech recognition assigned ("You", "Speaker 2", ...); the meeting session maps
    // it to a display name.
    QString speaker;
    QString text;
    // Seconds from the start of speech recognition for the meeting to the recognition result that
    // produced this version; a plain number, not a date.
    double timestamp = 0;

    Json toJson() const;
    // path is where the object sits in the stored record, for the error.
    static DecodingResult<Utterance> fromJson(const Json& value, const QString& path = {});

    friend bool operator==(const Utterance&, const Utterance&) = default;
};

} // namespace nuvra
