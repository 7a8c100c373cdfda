#pragma once

#include <QString>

class QNetworkReply;

namespace nuvra {

// What to tell the user about a request that got no HTTP answer: the transport's own words, except
// for a time-out, which Qt reports as a cancelled operation when the transfer time-out cut it off and
// which would puzzle the user as such. Only for requests that their client did not abort itself.
QString transportFailureDescription(const QNetworkReply& reply);

} // namespace nuvra
