/*
 * Chooses the wording for a failed reply: both codes below read as a time-out, other errors keep
 * Qt's own text.
 */
#include "services/TransportFailure.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace nuvra {

QString transportFailureDescription(const QNetworkReply& reply) {
    if (reply.error() == QNetworkReply::OperationCanceledError ||
        reply.error() == QNetworkReply::TimeoutError)
        return QCoreApplication::translate("TransportFailure", "The request timed out.");
    return reply.errorString();
}

} // namespace nuvra
