#pragma once

#include <QDate>
#include <QString>

namespace nuvra {

// The user's long date without the weekday ("December 9, 2026" in United States English), as the
// notices and the privacy settings give the day of an acknowledgement: Qt's long format names the
// day, these lines only the date.
QString longDateWithoutWeekday(const QDate& date);

} // namespace nuvra
