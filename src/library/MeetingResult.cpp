#include "library/MeetingResult.h"

#include <QLocale>
#include <QRegularExpression>

namespace nuvra {

namespace {

// Qt offers short and long date formats only. The locale's long format without its weekday and
// with the month abbreviated is what other desktops call the medium one ("Mar 4, 2025",
// "4. März 2025").
QString mediumDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

QString MeetingResult::formattedDate() const {
    if (!date)
        return filename;
    const QLocale locale;
    return locale.toString(*date, mediumDateFormat(locale) + QStringLiteral(", ") +
                                      locale.timeFormat(QLocale::ShortFormat));
}

QString MeetingResult::headline() const {
    return title.isEmpty() ? formattedDate() : title;
}

} // namespace nuvra
