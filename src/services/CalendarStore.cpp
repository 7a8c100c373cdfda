/*
 * Builds the sentence shown for a calendar failure: a fixed one when the store is unavailable,
 * else one wrapped around the store's own words.
 */
#include "services/CalendarStore.h"

#include <QCoreApplication>

namespace nuvra {

QString CalendarError::errorDescription() const {
    switch (kind) {
    case Kind::storeUnavailable:
        return QCoreApplication::translate(
            "CalendarError",
            "The desktop calendar is not available, so Nuvra cannot read your meetings. Make sure "
            "Evolution Data Server is installed and your desktop session is running, then try again.");
    case Kind::failed:
        break;
    }
    // The store's messages usually end in a full stop of their own.
    QString reason = detail.trimmed();
    // The template adds its own full stop, so "Access denied..." loses all three and ends with
    // just one.
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return QCoreApplication::translate("CalendarError",
                                       "The desktop calendar could not complete the request: %1.")
        .arg(reason);
}

} // namespace nuvra
