/*
 * Fills a temporary folder with meeting files for the library's tests to read. A Meeting is turned
 * into a session, rendered as Markdown and named from its start, mode and number, and both ways of
 * adding one end in addFile, which does the writing. Two meetings with the same three values get
 * the same name, so the later one overwrites the earlier.
 */
#include "MeetingVault.h"

#include "core/MeetingSession.h"
#include "engine/MeetingFileName.h"
#include "engine/TranscriptLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace nuvra::test {

MeetingVault::MeetingVault() {
    QDir(m_folder.path()).mkpath(QStringLiteral("Context/Meetings"));
}

QString MeetingVault::meetingsPath() const {
    return m_folder.filePath(QStringLiteral("Context/Meetings"));
}

QUrl MeetingVault::meetingsURL() const {
    return QUrl::fromLocalFile(meetingsPath() + QLatin1Char('/'));
}

QString MeetingVault::add(const Meeting& meeting) {
    MeetingSession session;
    session.title = meeting.title;
    session.startTime = Date::fromDateTime(meeting.start);
    session.endTime = session.startTime->addingSeconds(meeting.seconds);
    session.captureMode = meeting.mode;
    double timestamp = 0;
    for (const QString& line : meeting.lines) {
        session.utterances.append({QUuid::createUuid(), QStringLiteral("You"), line, timestamp});
        // Lines start five seconds apart whatever the meeting's length: three lines stand at 0, 5
        // and 10.
        timestamp += 5;
    }
    const MeetingFileName name{meeting.start, meeting.mode, meeting.number};
    return addFile(name.toString(), TranscriptLogger::renderMarkdown(session).toUtf8());
}

QString MeetingVault::add(const QDateTime& start, const QString& title, const QString& line) {
    Meeting meeting;
    meeting.start = start;
    meeting.title = title;
    meeting.lines = {line};
    return add(meeting);
}

QString MeetingVault::addFile(const QString& relativePath, const QByteArray& bytes) {
    const QString path = QDir(meetingsPath()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure too, and qFatal ends the whole test program.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("Could not write %s", qPrintable(path));
    return path;
}

} // namespace nuvra::test
