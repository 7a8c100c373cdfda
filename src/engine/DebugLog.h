#pragma once

#include <QDateTime>
#include <QString>

namespace nuvra {

class Error;

// The engine's running record of a recording's road (stop, file transcription, the feed and
// transcript loops, failed suggestion requests), one dated line per call appended to a plain text
// file, for the user to attach when something went wrong.
//
// Its lines say what the user recorded, so it lives in the user's own state folder, which is made
// (readable by its owner only) when missing. Still, it is opened without following a symbolic link
// and written only when it is a regular file of the user's own with no other name: a link, pipe or
// someone else's file planted under its name gets nothing. The file is made readable by its owner
// only, also when it was there before with wider rights. Every error is ignored; a line that cannot
// be written is dropped. Any thread.
class DebugLog {
public:
    // "nuvra_debug.log" in the state folder (core/StateFolder.h).
    static QString defaultPath();

    explicit DebugLog(QString path = defaultPath());

    const QString& path() const { return m_path; }

    // Appends "[2026-03-05 14:07:09 +0000] [<source>] <message>\n", the date in UTC.
    void write(const QString& source, const QString& message) const;

    // The line without its line feed, as write() renders it at `when`.
    static QString formatLine(const QDateTime& when, const QString& source, const QString& message);

    // The developer's view of an error, on one line: a provider error as its case with its values,
    // any other error as its sentence.
    static QString errorText(const Error& error);

private:
    QString m_path;
};

} // namespace nuvra
