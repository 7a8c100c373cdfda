#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace nuvra {

// One meeting file as the library lists it. `id` and `url` are the same file address: `id` is what
// the lists know a row by, `url` what file operations use. `preview` is the file's opening lines for
// a listing and the text around the first match for a search.
struct MeetingResult {
    QUrl id;
    QString filename;
    std::optional<QDateTime> date;
    QString duration;
    // "memo" or "meeting".
    QString captureMode;
    QString preview;
    QUrl url;
    QString title;

    // The date as a medium date with a short time in the user's locale, else the file name.
    QString formattedDate() const;
    // The title, or the date text when the file has none: what a row heads with.
    QString headline() const;

    friend bool operator==(const MeetingResult&, const MeetingResult&) = default;
};

} // namespace nuvra

Q_DECLARE_METATYPE(nuvra::MeetingResult)
