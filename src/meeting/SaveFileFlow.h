#pragma once

#include "core/Result.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

namespace nuvra {

// Saving a finished meeting to a file the user picks, shared by the review's transcript save and
// its export menu: the proposed name, the save dialog, the question about replacing a file, the
// write and the report of a failed write.
//
// The dialog opens window-modal with open(), so no nested event loop runs while it is up; it is a
// child of the widget that asked for it and goes when that widget goes, and then nothing is
// written. The caller hands in a writer that holds its own copy of what to write (the meeting as
// it was at the click), never the view, so a review that changes under the open dialog does not
// change the file.
class SaveFileFlow {
public:
    SaveFileFlow() = delete;

    // The file-name stamp "yyyy-MM-dd_HHmmss" of `start` in local time (hours 00 to 23), or of the
    // current time when `start` is not valid.
    static QString fileStamp(const QDateTime& start);

    // `base` with every "/" replaced by "-" and its double quotes, control characters and line
    // breaks left out, then "_", `stamp`, "." and `extension`; the base is cut short, at a character's
    // end, so that the name keeps within maximumFileNameBytes of UTF-8. Nothing else of the base is
    // changed (a base of spaces stays spaces).
    static constexpr qsizetype maximumFileNameBytes = 255;
    static QString proposedFileName(const QString& base, const QString& stamp, const QString& extension);

    // Writes `text` as UTF-8 to `path` whole or not at all (QSaveFile): an existing file is
    // replaced in one step, and a failed write leaves it as it was.
    static Result<void> writeText(const QString& path, const QString& text);

    // Writes to the chosen path; called on the main thread once the user has confirmed.
    using Writer = std::function<Result<void>(const QString& path)>;
    // Receives "Failed to save file: " + the error's description when the write fails.
    using FailureReport = std::function<void(const QString& message)>;

    struct Request {
        QString title;        // the dialog's title, e.g. "Export Markdown"
        QString proposedName; // proposedFileName(...)
        QString extension;    // without the dot, e.g. "md"
        QString formatName;   // the name filter's label, e.g. "Markdown"
        Writer write;
        FailureReport reportFailure;
    };

    // Opens the save dialog over `owner`'s window and returns it (tests fill it). On accept, a name
    // typed without an extension gets `extension`; when that changes the name to an existing file,
    // a window-modal question asks whether to replace it before anything is written. A cancelled
    // dialog or question ends the flow without a word.
    static QFileDialog* open(QWidget* owner, Request request);
};

} // namespace nuvra
