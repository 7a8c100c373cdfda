#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QObject;

namespace nuvra {

// The one way this system talks JSON over HTTP: a request goes out, its complete answer comes back
// as a typed result, and the reply and the access manager live as Qt needs them to.
//
// A client object (a provider, an exporter, the sign-in) owns one JsonHttpClient for its whole life;
// it keeps one QNetworkAccessManager, made in the thread of the first request, which must run an
// event loop and is the thread the JsonHttpClient is destroyed in. Requests may overlap.
//
// Lifetimes, which are the point of this class:
//   - every reply is ended with deleteLater() by the request that sent it, never deleted, and never
//     from inside one of its own signals;
//   - the coroutine that awaits a reply is resumed from the event loop, not from inside the reply's
//     finished signal, so whatever it does next (destroying its client included) runs outside Qt's
//     network code;
//   - destroying the JsonHttpClient aborts the requests in flight; each of them then ends with a
//     TransportFailure of kind clientDestroyed, and its coroutine touches nothing of the client. A
//     caller that sees that kind must not touch its own object either: it is being destroyed too.
//     The access manager itself goes with deleteLater().
//
// Redirects are never followed: a 3xx is an answer like any other status.
class JsonHttpClient {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr qint64 defaultMaximumBodyBytes = 4 * 1024 * 1024;

    struct Request {
        QUrl url;
        // "GET" sends no body; every other verb sends body.
        QByteArray verb = QByteArrayLiteral("POST");
        Headers headers;
        QByteArray body;
        // How long the request may go without any data before it fails as timedOut.
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
        // How long the whole exchange may take, however steadily data arrives, before it fails as
        // timedOut; none when unset. A server that sends a byte now and then never trips the
        // time-out above.
        std::optional<std::chrono::milliseconds> deadline;
        // The largest answer body taken; a larger one is cut off and fails as tooLarge, before it
        // is held whole in memory.
        qint64 maximumBodyBytes = defaultMaximumBodyBytes;
    };

    // No HTTP answer came.
    struct TransportFailure {
        enum class Kind {
            refused,
            timedOut,
            // The JsonHttpClient was destroyed while the request was in flight.
            clientDestroyed,
            // Something answered, but not with HTTP: there is no status to read.
            notHttp,
            // The answer's body was larger than the request allows.
            tooLarge,
            other,
        };
        Kind kind = Kind::other;
        // The transport's own words, except for a time-out, which Qt words as a cancelled operation
        // that would puzzle a user.
        QString description;
    };

    // An HTTP answer, whatever its status.
    struct Answer {
        int status = 0;
        QByteArray body;
        // The body decoded, or discarded (json.is_discarded()) when it is not JSON; text that is not
        // UTF-8 counts as not JSON.
        nlohmann::json json;

        // The answer as a client reads it from the status and body that arrived.
        static Answer decode(int status, QByteArray body);

        bool isJsonObject() const { return json.is_object(); }
        // The member's text when the body is an object with a string member of that name.
        std::optional<QString> string(const char* member) const;
    };

    using Response = Result<Answer, TransportFailure>;

    JsonHttpClient();
    ~JsonHttpClient();
    JsonHttpClient(const JsonHttpClient&) = delete;
    JsonHttpClient& operator=(const JsonHttpClient&) = delete;

    // Sends the request and gives its complete answer. Arguments are taken by value: the coroutine
    // outlives the caller's expressions.
    QCoro::Task<Response> send(Request request);

    // A complete body decoded the way Answer::json holds it: discarded when it is not JSON.
    static nlohmann::json parseBody(const QByteArray& body);

    // The body of a non-success answer as text, or the fallback when it is not UTF-8.
    static QString bodyText(const QByteArray& body, const QString& fallback);
    // The same for an error message of its own: a body of blanks says no more than none, so it gives
    // the fallback too.
    static QString messageText(const QByteArray& body, const QString& fallback);

private:
    struct Flight;
    class FlightLanded;

    // Ends a Qt object with deleteLater(): this client may be destroyed from inside a reply's
    // signal, where deleting the manager outright would pull it from under Qt's own code.
    struct LaterDeleter {
        void operator()(QObject* object) const;
    };

    QNetworkAccessManager& network();

    // Made on first use, in the thread that sends.
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> m_network;
    std::vector<std::weak_ptr<Flight>> m_flights;
};

} // namespace nuvra
