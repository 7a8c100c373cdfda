#include "services/JsonHttpClient.h"

#include "services/TransportFailure.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>

namespace nuvra {

namespace {

// Qt reports an answered request with a 4xx or 5xx status as an error too; those errors only
// restate the status, which the caller reads itself. Only these mean that no complete answer came.
// A 407 is such a status too: it came with a body of its own, which says more than Qt's paraphrase.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::NoError)
        return false;
    const bool statusError =
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        error == QNetworkReply::ProtocolInvalidOperationError ||
        error == QNetworkReply::ProxyAuthenticationRequiredError ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return !statusError;
}

QString tooLargeDescription(qint64 maximumBodyBytes) {
    constexpr qint64 megabyte = 1024 * 1024;
    const QString limit = maximumBodyBytes >= megabyte
                              ? QString::number(maximumBodyBytes / megabyte) + QStringLiteral(" MB")
                              : QString::number(maximumBodyBytes / 1024) + QStringLiteral(" KB");
    return QCoreApplication::translate("JsonHttpClient", "The answer was larger than %1, so it was refused.")
        .arg(limit);
}

} // namespace

// One request in flight. The coroutine that sent it owns it; the client only looks at it, so that
// it can abort the request when it goes.
struct JsonHttpClient::Flight {
    // Null once the manager took the reply down with it.
    QPointer<QNetworkReply> reply;
    QMetaObject::Connection finished;
    std::coroutine_handle<> waiter;
    bool landed = false;
    bool clientDestroyed = false;
    bool tooLarge = false;

    // The reply has finished. The waiter resumes from the event loop rather than from here, which
    // may be inside the reply's finished signal or the client's destructor.
    void land() {
        if (landed)
            return;
        landed = true;
        QObject::disconnect(finished);
        if (const std::coroutine_handle<> handle = std::exchange(waiter, nullptr))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }

    ~Flight() {
        if (reply)
            reply->deleteLater();
    }
};

class JsonHttpClient::FlightLanded {
public:
    explicit FlightLanded(std::shared_ptr<Flight> flight)
        : m_flight(std::move(flight)) {}

    bool await_ready() const noexcept { return m_flight->landed; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_flight->waiter = waiter; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<Flight> m_flight;
};

void JsonHttpClient::LaterDeleter::operator()(QObject* object) const {
    object->deleteLater();
}

JsonHttpClient::Answer JsonHttpClient::Answer::decode(int status, QByteArray body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.json = parseBody(answer.body);
    return answer;
}

std::optional<QString> JsonHttpClient::Answer::string(const char* member) const {
    if (!json.is_object())
        return std::nullopt;
    const auto found = json.find(member);
    if (found == json.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get_ref<const std::string&>());
}

JsonHttpClient::JsonHttpClient() = default;

JsonHttpClient::~JsonHttpClient() {
    for (const auto& weak : m_flights) {
        const auto flight = weak.lock();
        if (!flight)
            continue;
        // Also a flight that landed but has not resumed yet: its caller may belong to this client's
        // owner, which is going as well.
        flight->clientDestroyed = true;
        if (flight->landed)
            continue;
        // Aborting emits finished, which lands the flight; landing it here covers a reply that had
        // already gone quiet.
        if (flight->reply)
            flight->reply->abort();
        flight->land();
    }
}

QNetworkAccessManager& JsonHttpClient::network() {
    if (!m_network)
        m_network.reset(new QNetworkAccessManager);
    return *m_network;
}

QCoro::Task<JsonHttpClient::Response> JsonHttpClient::send(Request request) {
    QNetworkRequest networkRequest(request.url);
    // Every status is the caller's to see, a redirect included.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    for (const auto& [name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);

    QNetworkAccessManager& manager = network();
    auto flight = std::make_shared<Flight>();
    if (request.verb == "GET")
        flight->reply = manager.get(networkRequest);
    else if (request.verb == "POST")
        flight->reply = manager.post(networkRequest, request.body);
    else
        flight->reply = manager.sendCustomRequest(networkRequest, request.verb, request.body);
    flight->finished = QObject::connect(flight->reply, &QNetworkReply::finished, flight->reply,
                                        [weak = std::weak_ptr<Flight>(flight)] {
                                            if (const auto landing = weak.lock())
                                                landing->land();
                                        });
    // Qt keeps the whole body in memory until it is read, so an oversized answer is cut off while it
    // arrives, at once when its announced length already says so.
    const qint64 maximumBodyBytes = request.maximumBodyBytes;
    QObject::connect(flight->reply, &QNetworkReply::downloadProgress, flight->reply,
                     [weak = std::weak_ptr<Flight>(flight), maximumBodyBytes](qint64 received, qint64 total) {
                         const auto flying = weak.lock();
                         if (!flying || flying->tooLarge || !flying->reply)
                             return;
                         if (received <= maximumBodyBytes && total <= maximumBodyBytes)
                             return;
                         flying->tooLarge = true;
                         // Not from inside the reply's own signal.
                         QTimer::singleShot(0, flying->reply,
                                            [reply = flying->reply.data()] { reply->abort(); });
                     });
    if (request.deadline) {
        // Aborting lands as a cancelled operation, which reads as timedOut below.
        QTimer::singleShot(*request.deadline, flight->reply,
                           [reply = flight->reply.data()] { reply->abort(); });
    }
    if (flight->reply->isFinished())
        flight->land();
    std::erase_if(m_flights, [](const std::weak_ptr<Flight>& each) { return each.expired(); });
    m_flights.push_back(flight);

    FlightLanded landed(flight);
    co_await landed;
    // From here on this client may be gone: only the flight is touched.

    QNetworkReply* const reply = flight->reply;
    if (flight->clientDestroyed || !reply) {
        co_return TransportFailure{
            TransportFailure::Kind::clientDestroyed,
            QCoreApplication::translate("JsonHttpClient", "The request was cancelled.")};
    }
    if (flight->tooLarge)
        co_return TransportFailure{TransportFailure::Kind::tooLarge, tooLargeDescription(maximumBodyBytes)};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (isTransportFailure(error) || !status.isValid()) {
        if (error == QNetworkReply::NoError)
            co_return TransportFailure{TransportFailure::Kind::notHttp, reply->errorString()};
        // Only the destructor aborts a request, and it says so above; a cancelled one was cut off by
        // the transfer time-out.
        auto kind = TransportFailure::Kind::other;
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            kind = TransportFailure::Kind::timedOut;
        else if (error == QNetworkReply::ConnectionRefusedError)
            kind = TransportFailure::Kind::refused;
        co_return TransportFailure{kind, transportFailureDescription(*reply)};
    }
    co_return Answer::decode(status.toInt(), reply->readAll());
}

nlohmann::json JsonHttpClient::parseBody(const QByteArray& body) {
    // nlohmann takes a NUL byte for the end of its input, as in a C string, and would read a body up
    // to its first NUL and ignore the rest, however broken. JSON has no place for a raw NUL, not
    // even inside a string, so such a body is not JSON.
    if (body.contains('\0'))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    // nlohmann rejects text that is not valid UTF-8, where Qt's parser would quietly replace it.
    return nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, /*allow_exceptions=*/false);
}

QString JsonHttpClient::bodyText(const QByteArray& body, const QString& fallback) {
    // Stateless: the body is complete, so a character cut off at its end is an error, not the start
    // of one still to come, which a decoder with state would keep back and quietly drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    if (decoder.hasError())
        return fallback;
    return text;
}

QString JsonHttpClient::messageText(const QByteArray& body, const QString& fallback) {
    const QString text = bodyText(body, fallback);
    return text.trimmed().isEmpty() ? fallback : text;
}

} // namespace nuvra
