/*
 * Turns the fields of a finished meeting into the short strings its views share. The functions do
 * not call one another and keep no state beyond one compiled pattern; they return new text and
 * leave the session as stored. An untitled meeting gets a fixed title, and a blank summary gives
 * an empty list.
 */
#include "core/MeetingText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvra::MeetingText {

QString timeLabel(double seconds) {
    const double whole = std::trunc(seconds);
    constexpr double limit = double(std::numeric_limits<qint32>::max());
    // NaN is tested first and the rest clamped, because converting NaN or an out-of-range double
    // to an integer is undefined. Infinity becomes 2147483647 and prints as "35791394:07".
    const qint64 total = std::isnan(whole) ? 0 : qint64(std::clamp(whole, -limit, limit));
    const qint64 minutes = total / 60;
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes),
                             static_cast<long long>(total - minutes * 60));
}

QString speakerDisplayName(const MeetingSession& session, const QString& speaker) {
    return session.speakerNames.value(speaker, speaker);
}

QString actionItemDisplay(const QString& item) {
    // The longer prefix is tested first: it also begins with "- ", so the other order would leave
    // "[ ] " on the text.
    if (item.startsWith(QLatin1String("- [ ] ")))
        return item.mid(6);
    if (item.startsWith(QLatin1String("- ")))
        return item.mid(2);
    return item;
}

QString oneLine(const QString& text) {
    QString result = text;
    // Must run before the loop, which would turn the pair into two spaces.
    result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : result) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return result;
}

QString reviewTitle(const MeetingSession& session) {
    return session.title.isEmpty() ? QStringLiteral("Meeting Complete") : session.title;
}

QString exportTitle(const MeetingSession& session) {
    return session.title.isEmpty() ? QStringLiteral("Meeting Notes") : session.title;
}

QString displayDate(const QDateTime& moment, const QLocale& locale) {
    // Qt's long date names the weekday, which the date shown here leaves out.
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // One or two d are the day number and stay; three or four are the weekday and go, with the
    // commas and spaces beside them. "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy".
    static const QRegularExpression weekday(
        QStringLiteral("^[\\s,]*d{3,4}[\\s,]*|[\\s,]*d{3,4}[\\s,]*$|d{3,4}[\\s,]*"));
    dateFormat.replace(weekday, QString());
    const QDateTime local = moment.toLocalTime();
    QString time = locale.toString(local.time(), QLocale::ShortFormat);
    // Newer locale data puts a narrow no-break space before "AM"/"PM"; written text has a space.
    time.replace(QChar(0x202F), QLatin1Char(' '));
    const QString joiner =
        locale.language() == QLocale::English ? QStringLiteral(" at ") : QStringLiteral(", ");
    return locale.toString(local.date(), dateFormat.trimmed()) + joiner + time;
}

QStringList summaryPoints(const QString& summary) {
    QStringList points;
    for (const QString& piece : summary.split(u'\n')) {
        QString line = piece.trimmed();
        if (line.isEmpty())
            continue;
        // Tested after trimming, so an indented "  - Ship" also gives "Ship".
        if (line.startsWith(QLatin1String("- ")))
            line = line.mid(2);
        points.append(line);
    }
    return points;
}

} // namespace nuvra::MeetingText
