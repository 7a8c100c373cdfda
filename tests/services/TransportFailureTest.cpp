// What the exporters and the sign-in tell the user when a request got no HTTP answer.
#include "LoopbackHttpServer.h"
#include "TestRunner.h"

#include "services/TransportFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Sends a small JSON request and runs the event loop until it ends; null means that it had not
// ended after 30 seconds. Callers declare the manager before the reply, so the reply is destroyed
// first.
std::unique_ptr<QNetworkReply> postAndWait(QNetworkAccessManager& network, const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArrayLiteral("{}")));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A request that has already ended would not signal again, so that is checked before waiting.
    if (!reply->isFinished() && !finished.wait(30000))
        return nullptr;
    return reply;
}

} // namespace

class TransportFailureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt ends a request past its transfer time-out as if it had been cancelled.
    void timeOutIsNamedAsSuch() {
        LoopbackHttpServer server;
        QVERIFY2(server.listen(), "the loopback server must listen for this test to mean anything");
        server.setDefaultReply(Reply::hang());
        QNetworkAccessManager network;
        // The server never answers, so the 200 ms time-out is what ends this request.
        const auto reply = postAndWait(network, server.baseUrl(), 200);
        QVERIFY(reply);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(transportFailureDescription(*reply), QStringLiteral("The request timed out."));
    }

    void otherFailuresKeepTheTransportsWords() {
        QNetworkAccessManager network;
        // The time-out is longer than postAndWait's own 30 seconds, so it cannot be what ends this
        // request.
        const auto reply = postAndWait(network, LoopbackHttpServer::refusedUrl(), 60000);
        QVERIFY(reply);
        QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
        // Without this, two empty texts would pass the comparison below.
        QVERIFY(!reply->errorString().isEmpty());
        QCOMPARE(transportFailureDescription(*reply), reply->errorString());
    }
};

NUVRA_TEST(TransportFailureTest)
#include "TransportFailureTest.moc"
