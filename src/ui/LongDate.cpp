/*
 * Drops the weekday from the locale's own long date format, then writes the date with what is
 * left.
 */
#include "ui/LongDate.h"

#include <QLocale>
#include <QRegularExpression>

namespace nuvra {

QString longDateWithoutWeekday(const QDate& date) {
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // With "dddd, MMMM d, yyyy" the match is "dddd, " at 0, leaving "MMMM d, yyyy"; a format
    // without dddd is used unchanged.
    static const QRegularExpression weekday(QStringLiteral("[\\s,，、]*d{4}[\\s,，、]*"));
    const QRegularExpressionMatch match = weekday.match(format);
    if (match.hasMatch()) {
        const bool atStart = match.capturedStart() == 0;
        const bool atEnd = match.capturedEnd() == format.size();
        // Between two parts of the date, one separating space stays.
        format.replace(match.capturedStart(), match.capturedLength(),
                       atStart || atEnd ? QString() : QStringLiteral(" "));
    }
    return locale.toString(date, format);
}

} // namespace nuvra
