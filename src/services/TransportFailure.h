#pragma once

#include <QString>

class QNetworkReply;

namespace nuvra {

// What to tell the user about a request that got no HTTP answer: the transport's own words, except
// for Qt's transfer time-out, which Qt reports as a cancelled operation and which would puzzle the
// user as such. Only for clients that never abort a request themselves.
QString transportFailureDescription(const QNetworkReply& reply);

} // namespace nuvra
