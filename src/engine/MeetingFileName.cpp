/*
 * Builds a meeting file's name from its start, mode and number, and reads such names back. The
 * strict parse checks the whole shape, then the date; the lenient reading needs only the date, and
 * both use one date pattern.
 */
#include "engine/MeetingFileName.h"

#include <QRegularExpression>

namespace nuvra {

namespace {

// Qt formats and parses these patterns with the C locale, so the digits never depend on the user's
// language; the time zone is the local one.
const QString datePattern = QStringLiteral("yyyy-MM-dd_HHmmss");
const QString extension = QStringLiteral(".md");

std::optional<QDateTime> parseLocal(const QString& text) {
    QDateTime date = QDateTime::fromString(text, datePattern);
    // Digits of the right shape can still be no date: 2024-13-01_101500 has a thirteenth month and
    // gives nothing.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

QString MeetingFileName::modeWord(CaptureMode mode) {
    return mode == CaptureMode::memo ? QStringLiteral("voice-memo") : QStringLiteral("meeting");
}

QString MeetingFileName::toString() const {
    QString name = start.toLocalTime().toString(datePattern) + u'_' + modeWord(captureMode);
    if (number > 1)
        name += u'_' + QString::number(number);
    return name + extension;
}

std::optional<MeetingFileName> MeetingFileName::parse(const QString& fileName) {
    // The number is 2 to 9, or two to nine digits without a leading zero: _1 and _02 fail, and the
    // largest, 999999999, still fits an int.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6})_(meeting|voice-memo)(?:_([2-9]|[1-9][0-9]{1,8}))?\.md$)"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<QDateTime> start = parseLocal(match.captured(1));
    if (!start)
        return std::nullopt;
    MeetingFileName name;
    name.start = *start;
    name.captureMode =
        match.captured(2) == QLatin1String("voice-memo") ? CaptureMode::memo : CaptureMode::call;
    name.number = match.hasCaptured(3) ? match.captured(3).toInt() : 1;
    return name;
}

std::optional<QDateTime> MeetingFileName::dateFromFileName(const QString& fileName) {
    const QStringList parts = fileName.split(u'_');
    if (parts.size() < 2)
        return std::nullopt;
    // "2024-05-01_101500_notes.md" gives a date; "2024-05-01_101500.md" does not, as its second
    // part keeps the extension.
    return parseLocal(parts[0] + u'_' + parts[1]);
}

} // namespace nuvra
