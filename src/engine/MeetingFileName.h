#pragma once

#include "core/CaptureMode.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nuvra {

// The name of a meeting file in the vault: "yyyy-MM-dd_HHmmss_meeting.md" for a call and
// "yyyy-MM-dd_HHmmss_voice-memo.md" for a voice memo, stamped with the start of the recording in local
// time. When two recordings start in the same second, the later file takes the first free number from 2
// up before the extension ("…_meeting_2.md"), so neither replaces the other.
//
// The transcript writer makes these names and the meeting library reads them back; both go through
// here so they always agree on the pattern.
struct MeetingFileName {
    // Local time, whole seconds.
    QDateTime start;
    CaptureMode captureMode = CaptureMode::call;
    // 1 for the plain name, 2 and up for the numbered ones.
    int number = 1;

    QString toString() const;

    // The strict reading of a name this system wrote; anything else, another extension or a number
    // below 2 written out included, gives nothing.
    static std::optional<MeetingFileName> parse(const QString& fileName);

    // The library's lenient reading of the start: the text before the second "_", read with the date
    // pattern in local time. Works for every name above and for names that only begin like them.
    static std::optional<QDateTime> dateFromFileName(const QString& fileName);

    // "meeting" or "voice-memo".
    static QString modeWord(CaptureMode mode);

    // The largest file in the vault that the library and the suggestions' notes read. An hour of talk
    // writes well under 1 MB; a larger file is no meeting, and reading it whole would cost its size
    // several times over in memory and time.
    static constexpr qint64 maxReadBytes = 64 * 1024 * 1024;

    friend bool operator==(const MeetingFileName&, const MeetingFileName&) = default;
};

} // namespace nuvra
