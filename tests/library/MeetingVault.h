#pragma once

#include "core/CaptureMode.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// A notes folder for the library's tests: a temporary vault whose meetings folder
// ("Context/Meetings") holds files named as the transcript writer names them and written with its
// renderer, beside hand-made files for the cases no recording makes.
namespace nuvra::test {

class MeetingVault {
public:
    MeetingVault();

    QString vaultPath() const { return m_folder.path(); }
    QString meetingsPath() const;
    QUrl meetingsURL() const;

    struct Meeting {
        QDateTime start;
        CaptureMode mode = CaptureMode::call;
        QString title;
        // One utterance of "You" per line.
        QStringList lines;
        int seconds = 300;
        int number = 1;
    };
    // Writes the meeting's file into the meetings folder; its path.
    QString add(const Meeting& meeting);
    // A meeting started at `start`, titled, with one line of transcript; its path.
    QString add(const QDateTime& start, const QString& title = {},
                const QString& line = QStringLiteral("Hello."));
    // Any file under the meetings folder (a relative path may name a subfolder); its path.
    QString addFile(const QString& relativePath, const QByteArray& bytes);

private:
    QTemporaryDir m_folder;
};

} // namespace nuvra::test
