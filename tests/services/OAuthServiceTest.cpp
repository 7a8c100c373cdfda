// The Google sign-in with the test session's real keyring, a loopback server standing in for
// Google's token endpoint, and the test playing the browser against the service's own listener.
#include "Await.h"
#include "LoopbackHttpServer.h"
#include "TestRunner.h"

#include "core/SecretServiceKeychain.h"
#include "services/OAuthService.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace nuvra;
using namespace nuvra::test;
using namespace std::chrono_literals;

namespace {

// The cases read and write the keyring under these two names directly, next to the service, so
// both sides must use the same text. An account that holds nothing loads as an empty string, which
// is how the cases below check that no token was stored.
const QString accessAccount = QStringLiteral("google_access_token");
const QString refreshAccount = QStringLiteral("google_refresh_token");

// Raw answers are compared with this head byte for byte. It has no Content-Length, so only the
// closing of the connection marks the end of the page, and a reader has to wait for that.
const QByteArray responseHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n";
const QByteArray successPage =
    "<html><body style=\"font-family:system-ui;text-align:center;padding:60px\"><h2>Connected!</h2><p>Google "
    "Calendar is now linked to Nuvra.</p><p>You can close this tab and return to the app.</p></body></html>";
// The message goes into the page as it is. A caller whose text holds markup characters must escape
// it first, as the failed exchange case does with toHtmlEscaped().
QByteArray failurePage(const QByteArray& escapedMessage) {
    return "<html><body style=\"font-family:system-ui;text-align:center;padding:60px\"><h2>Authentication "
           "Failed</h2><p>" +
           escapedMessage + "</p><p>You can close this tab.</p></body></html>";
}

// A client whose secret and code need percent-encoding in a form body.
OAuthService::Client testClient() {
    // Left raw in the form body, the '&' would cut the secret in two and the '+' could be read as
    // a blank. Encoded, the secret travels as GOCSPX-a%2Bb%2Fc%3Dd%26e.
    return {QStringLiteral("123456789012-test.apps.googleusercontent.com"),
            QStringLiteral("GOCSPX-a+b/c=d&e"),
            QStringLiteral("https://www.googleapis.com/auth/calendar.readonly")};
}

// Names and decoded values of a form body, in the order sent.
QList<QPair<QString, QString>> formFields(const QByteArray& body) {
    // QUrlQuery leaves a raw '+' as '+', so "%2B" and "+" both come out as "+" here. A missing
    // encoding can therefore slip past these decoded values, and the sign-in case also looks at
    // the raw bytes of the body.
    return QUrlQuery(QString::fromLatin1(body)).queryItems(QUrl::FullyDecoded);
}

// Plays the user's browser. With a redirect path it follows the consent page's redirect the way a
// browser does (QNetworkAccessManager); with raw bytes it speaks to the listener directly. "{state}"
// in either stands for the state the consent page was opened with, as Google hands it back.
class Browser : public QObject {
public:
    // The mode is read at the moment the service opens the consent page, so a case sets it before
    // starting the sign-in. With ignore the address is still recorded, and the case can act on it
    // by itself.
    enum class Mode { followRedirect, sendRaw, ignore };

    Mode mode = Mode::ignore;
    // Appended directly to the redirect URI, which ends with the port, so this text has to bring
    // its own leading slash.
    QString redirectPathAndQuery; // followRedirect: "/?code=..."
    QByteArray raw;               // sendRaw: the bytes to send; empty connects and closes

    QUrl openedUrl;
    int opened = 0;

    // The returned function keeps a plain pointer to this object, so the service holding it must
    // be destroyed first. open() runs before the future is handed back, so the address is already
    // recorded when the service goes on to wait. The future says the page was opened whatever the
    // mode does next.
    OAuthService::BrowserOpener opener() {
        return [this](const QUrl& url) {
            open(url);
            return QtFuture::makeReadyFuture(true);
        };
    }

    // The listener's port is known only from the consent page's address, so the redirect target is
    // read back out of it. Before a page was opened this is an empty URL, whose port is -1.
    QUrl redirectURI() const {
        return QUrl(QUrlQuery(openedUrl).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    }
    QString state() const {
        return QUrlQuery(openedUrl).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }

    // What the listener answered, once it has closed the connection.
    QByteArray answer() {
        // Waiting with qWaitFor keeps the event loop running, so sockets and replies in this
        // thread can make progress meanwhile. When time runs out a marker text comes back instead
        // of a page, and the caller's comparison then fails with a readable value.
        if (m_reply) {
            if (!QTest::qWaitFor([&] { return m_reply->isFinished(); }, 10000))
                return "<no answer>";
            // Reading empties the reply, so a second call after followRedirect gives no bytes. The
            // reply holds only the page, while the raw mode below also returns the status line and
            // headers.
            return m_reply->readAll();
        }
        if (m_socket) {
            if (!QTest::qWaitFor([&] { return m_socket->state() == QAbstractSocket::UnconnectedState; },
                                 10000))
                return "<still connected>";
            // Bytes that arrived earlier were already moved into m_received by the readyRead
            // handler; readAll() adds what was still buffered when the connection closed.
            return m_received + m_socket->readAll();
        }
        // Neither a reply nor a socket exists if no page was opened or the mode was ignore.
        return {};
    }
    // Null except after a followRedirect opening.
    QNetworkReply* reply() const { return m_reply.get(); }

private:
    void open(const QUrl& url) {
        openedUrl = url;
        ++opened;
        switch (mode) {
        case Mode::ignore:
            return;
        case Mode::followRedirect:
            m_reply.reset(m_network.get(QNetworkRequest(
                QUrl(redirectURI().toString() +
                     QString(redirectPathAndQuery).replace(QStringLiteral("{state}"), state())))));
            return;
        case Mode::sendRaw:
            m_socket = std::make_unique<QTcpSocket>();
            // Both handlers are attached before connectToHost() so that no signal can be missed,
            // and they end with this object because it is their context.
            QObject::connect(m_socket.get(), &QTcpSocket::readyRead, this,
                             [this] { m_received += m_socket->readAll(); });
            // The bytes are written only once the connection stands. The placeholder is filled in
            // at that point, from the address recorded at the top of open().
            QObject::connect(m_socket.get(), &QTcpSocket::connected, this, [this] {
                if (raw.isEmpty())
                    m_socket->disconnectFromHost();
                else
                    m_socket->write(QByteArray(raw).replace("{state}", state().toUtf8()));
            });
            m_socket->connectToHost(QHostAddress::LocalHost, quint16(redirectURI().port()));
            return;
        }
    }

    // Declared before m_reply so that it is destroyed after it. The manager is the parent of its
    // replies; if it went first it would delete the reply, and the unique_ptr would then delete it
    // again.
    QNetworkAccessManager m_network;
    std::unique_ptr<QNetworkReply> m_reply;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
};

// A sign-in left running while the test plays other local processes; its end lands in result.
QCoro::Task<> signInInto(OAuthService& service, std::optional<Result<void>>* result) {
    // A QCoro task starts running when it is called, not when it is awaited, so the sign-in has
    // gone as far as its first wait by the time the caller gets the task back. Until it ends the
    // optional stays empty, which the cases read as "still waiting". The service and the optional
    // are held by reference and pointer and must outlive the task.
    auto signIn = service.signInWithGoogle();
    result->emplace(co_await signIn);
}

} // namespace

// Most cases follow one path: the service hands the consent page's address to Browser, Browser or
// the case itself sends a request to the service's listener, the service trades the code at
// m_tokenServer, and the tokens end in the keyring. The cases then compare what each station saw.
// Others enter later, calling the exchange or the refresh directly. The keyring is shared by all
// cases; the server, the browser and the service are made anew.
class OAuthServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each case and each data row. Removing an account that holds nothing has to count
    // as success, or the first case on an empty keyring would already stop here.
    void init() {
        // A token left by an earlier case must not make a case pass.
        QVERIFY(m_keychain->remove(accessAccount).hasValue());
        QVERIFY(m_keychain->remove(refreshAccount).hasValue());
        // A new server per case starts with no queued replies and no counted requests, which the
        // exact requestCount() checks rely on.
        m_tokenServer = std::make_unique<LoopbackHttpServer>();
        QVERIFY2(m_tokenServer->listen(),
                 "the loopback token endpoint must listen for these tests to mean anything");
        m_browser = std::make_unique<Browser>();
    }
    void cleanup() {
        // The service goes first because its opener points into m_browser and its endpoints lead
        // to m_tokenServer.
        m_service.reset();
        m_browser.reset();
        m_tokenServer.reset();
    }

    void signInStoresBothTokensAndConnects() {
        m_tokenServer->enqueue(Reply::json(
            200,
            R"({"access_token":"ya29.a0Af","expires_in":3599,"refresh_token":"1/0gR+x/y","token_type":"Bearer"})"));
        m_browser->mode = Browser::Mode::followRedirect;
        // The code carries a raw '+' and '/'. It has to reach the token endpoint as "4/0AbCd+e"; a
        // listener that read '+' as a blank would send "4/0AbCd e" and fail the field check
        // further down.
        m_browser->redirectPathAndQuery =
            QStringLiteral("/?state={state}&code=4/0AbCd+e&scope=calendar.readonly");
        auto& service = makeService();
        QSignalSpy connected(&service, &OAuthService::signedInChanged);

        const auto result = awaitTask(service.signInWithGoogle());
        // The message is guarded because the macro may evaluate it even when the check passes, and
        // a successful result has no error to describe. The same pattern returns in the cases
        // below.
        QVERIFY2(result.hasValue(), qPrintable(result.hasValue() ? QString() : result.error().description()));

        // The consent page: exactly these items, in this order.
        QCOMPARE(m_browser->opened, 1);
        const auto opened = m_browser->openedUrl;
        QCOMPARE(opened.path(), QStringLiteral("/o/oauth2/v2/auth"));
        const auto items = QUrlQuery(opened).queryItems(QUrl::FullyDecoded);
        QStringList names;
        for (const auto& item : items)
            names << item.first;
        // Comparing the whole list fixes both the number and the order of the items, which is what
        // makes the positions used below valid: 6 is the challenge and 8 the state.
        QCOMPARE(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "access_type",
                                     "prompt", "code_challenge", "code_challenge_method", "state"}));
        // Built from the port alone, so the comparison also fixes the rest of the form: plain
        // http, the numeric address rather than "localhost", and no slash at the end.
        const auto redirectURI = QStringLiteral("http://127.0.0.1:%1").arg(m_browser->redirectURI().port());
        QCOMPARE(items.at(0).second, testClient().clientID);
        QCOMPARE(items.at(1).second, redirectURI);
        QCOMPARE(items.at(2).second, QStringLiteral("code"));
        QCOMPARE(items.at(3).second, QStringLiteral("https://www.googleapis.com/auth/calendar.readonly"));
        QCOMPARE(items.at(4).second, QStringLiteral("offline"));
        QCOMPARE(items.at(5).second, QStringLiteral("consent"));
        QCOMPARE(items.at(7).second, QStringLiteral("S256"));
        // The state must be URL-safe and at least 22 characters long. That is what 16 bytes take
        // in unpadded base64url: 128 bits at 6 per character, rounded up.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{22,}$")).match(items.at(8).second).hasMatch(),
            qPrintable(items.at(8).second));

        // The browser saw the success page.
        QCOMPARE(m_browser->answer(), successPage);
        QCOMPARE(m_browser->reply()->error(), QNetworkReply::NoError);

        // The token request: a form in order, every value percent-encoded.
        QCOMPARE(m_tokenServer->requestCount(), 1);
        const auto request = m_tokenServer->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/token"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // These two checks read the undecoded body, since formFields() would show the same values
        // for an unencoded '+'. The code "4/0AbCd+e" must appear as 4%2F0AbCd%2Be.
        QVERIFY2(request.body.startsWith("code=4%2F0AbCd%2Be&"), request.body.constData());
        QVERIFY2(request.body.contains("&client_secret=GOCSPX-a%2Bb%2Fc%3Dd%26e&"), request.body.constData());
        const auto fields = formFields(request.body);
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.at(0), qMakePair(QStringLiteral("code"), QStringLiteral("4/0AbCd+e")));
        QCOMPARE(fields.at(1), qMakePair(QStringLiteral("client_id"), testClient().clientID));
        QCOMPARE(fields.at(2), qMakePair(QStringLiteral("client_secret"), testClient().clientSecret));
        // OAuth requires the exchange to repeat the redirect URI of the consent request exactly,
        // so both are held against the same string.
        QCOMPARE(fields.at(3), qMakePair(QStringLiteral("redirect_uri"), redirectURI));
        QCOMPARE(fields.at(4), qMakePair(QStringLiteral("grant_type"), QStringLiteral("authorization_code")));
        QCOMPARE(fields.at(5).first, QStringLiteral("code_verifier"));

        // The challenge shown to Google belongs to the verifier sent with the code.
        const auto verifier = fields.at(5).second;
        // The hash is taken over the verifier's characters as sent, not over bytes decoded from
        // it. Its 32 bytes are then written as base64url without the trailing '='.
        QCOMPARE(items.at(6).second,
                 QString::fromLatin1(
                     QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));

        QCOMPARE(m_keychain->load(accessAccount).value(), QStringLiteral("ya29.a0Af"));
        QCOMPARE(m_keychain->load(refreshAccount).value(), QStringLiteral("1/0gR+x/y"));
        QVERIFY(service.isSignedIn());
        // One sign-in gives one signal, carrying true, although two tokens were stored.
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.first().first().toBool(), true);
    }

    // What the listener does with what the browser sends it.
    void redirectIsAnswered_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("expectedAnswer");
        QTest::addColumn<QString>("expectedError"); // empty: the sign-in went on with the code
        QTest::addColumn<QString>("expectedCode");

        // Builds a whole request down to the blank line that ends the headers. The "{state}"
        // inside a target is filled in later by Browser, when the connection stands.
        const auto get = [](const QByteArray& target) {
            return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
        };
        const auto noCode = QStringLiteral("Authentication failed: No authorization code received");

        // The code is percent-decoded on arrival, so 4%2F0Ab becomes 4/0Ab before it is passed on.
        QTest::newRow("code among other items")
            << get("/?state={state}&code=4%2F0Ab&scope=x") << responseHead + successPage << QString()
            << QStringLiteral("4/0Ab");
        // A code decides the outcome even when an error stands before it in the query, so the
        // order of the items does not matter.
        QTest::newRow("code wins over an earlier error")
            << get("/?error=access_denied&state={state}&code=c0de") << responseHead + successPage << QString()
            << QStringLiteral("c0de");
        // Found by fuzzing: the listener may answer before the headers arrive, so they must not
        // change what the request line says.
        QTest::newRow("a header that is not UTF-8 leaves the request line alone")
            << QByteArray("GET /?code=c0de&state={state} HTTP/1.1\r\nHost: 127.0.0.1\xf3\xeb\r\nAccept: "
                          "text/html\r\n\r\n")
            << responseHead + successPage << QString() << QStringLiteral("c0de");
        QTest::newRow("error only") << get("/?state={state}&error=access_denied")
                                    << responseHead + failurePage("access_denied")
                                    << QStringLiteral("Authentication failed: access_denied") << QString();
        // The error text is decoded first, and then escaped for the page only. The error's
        // description keeps the plain text, since it is not HTML.
        QTest::newRow("error text is escaped in the page")
            << get("/?state={state}&error=%3Cscript%3Ealert(%22hi%22)%3C%2Fscript%3E%20%26%20more")
            << responseHead + failurePage("&lt;script&gt;alert(&quot;hi&quot;)&lt;/script&gt; &amp; more")
            << QStringLiteral("Authentication failed: <script>alert(\"hi\")</script> & more") << QString();
        QTest::newRow("neither code nor error")
            << get("/?state={state}&foo=bar") << responseHead + failurePage("No authorization code received")
            << noCode << QString();
        // Found by fuzzing.
        QTest::newRow("error of blanks only")
            << get("/?state={state}&error=%20%0A")
            << responseHead + failurePage("No authorization code received") << noCode << QString();
        // An item without '=' has an empty value and is treated like a missing code, so no empty
        // code is sent to the token endpoint.
        QTest::newRow("code without a value")
            << get("/?state={state}&code") << responseHead + failurePage("No authorization code received")
            << noCode << QString();
    }
    void redirectIsAnswered() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, expectedAnswer);
        QFETCH(QString, expectedError);
        QFETCH(QString, expectedCode);
        // Stands ready for the rows that reach the exchange. In the error rows it goes unused,
        // which the request count of 0 below confirms.
        m_tokenServer->setDefaultReply(Reply::json(200, R"({"access_token":"at","refresh_token":"rt"})"));
        m_browser->mode = Browser::Mode::sendRaw;
        m_browser->raw = request;
        auto& service = makeService();

        const auto result = awaitTask(service.signInWithGoogle());
        // Raw mode returns everything the listener wrote, so the head is compared along with the
        // page.
        QCOMPARE(m_browser->answer(), expectedAnswer);
        if (expectedError.isEmpty()) {
            QVERIFY2(result.hasValue(),
                     qPrintable(result.hasValue() ? QString() : result.error().description()));
            QCOMPARE(m_tokenServer->requestCount(), 1);
            // The code is the first field of the form, as the sign-in case establishes.
            QCOMPARE(formFields(m_tokenServer->lastRequest().body).at(0).second, expectedCode);
            return;
        }
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().description(), expectedError);
        QVERIFY(result.error().as<OAuthError>());
        // An error redirect must end the sign-in before the exchange: nothing is sent and no
        // refresh token is stored.
        QCOMPARE(m_tokenServer->requestCount(), 0);
        QCOMPARE(m_keychain->load(refreshAccount).value(), QString());
    }

    // Any local process can reach the port while a sign-in waits. A connection that stays idle, one
    // that closes at once, and requests with another state, none, or too long to read, neither end
    // the sign-in nor keep the browser's redirect out; each request gets a page that says so.
    void onlyTheRedirectWithItsStateEndsTheWait() {
        m_tokenServer->setDefaultReply(Reply::json(200, R"({"access_token":"at","refresh_token":"rt"})"));
        auto& service = makeService();
        std::optional<Result<void>> result;
        // The browser's mode is still ignore, so the sign-in opens the page and stays waiting. The
        // returned task is kept in a variable for the length of the case.
        auto signingIn = signInInto(service, &result);
        // Checked without running the event loop in between: the page has to be opened before the
        // sign-in first waits, or the port and state read next would be missing.
        QCOMPARE(m_browser->opened, 1);
        const quint16 port = quint16(m_browser->redirectURI().port());
        const QByteArray state = m_browser->state().toUtf8();
        QVERIFY(!state.isEmpty());

        // Stays open and silent through the whole case, so the listener must be able to serve
        // later connections while this one is pending.
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, port);
        // The system completes a connection to a listening port by itself, so this succeeds even
        // before the service has taken the connection up in its event loop.
        QVERIFY(idle.waitForConnected(5000));
        QTcpSocket closing;
        closing.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(closing.waitForConnected(5000));
        closing.disconnectFromHost();

        const auto get = [](const QByteArray& target) {
            return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        };
        const QByteArray notOurs =
            failurePage("This page does not belong to the sign-in Nuvra is waiting for. "
                        "Start the sign-in again from Nuvra.");
        // The first entry adds one character to the real state, so comparing only the beginning
        // would let it through. The third has no target at all and is answered as a request
        // without a code. The last carries the right state, yet its 5000-character code makes it
        // too long to read, and even that must not end the sign-in.
        const QList<QPair<QByteArray, QByteArray>> strangers = {
            {get("/?state=" + state + "x&code=evil"), notOurs},
            {get("/?code=evil"), notOurs},
            {QByteArray("GET\r\n\r\n"), failurePage("No authorization code received")},
            {get("/?state=" + state + "&code=" + QByteArray(5000, 'a')),
             failurePage("The request from the browser was too long")},
        };
        for (const auto& [request, page] : strangers) {
            QTcpSocket stranger;
            QByteArray answer;
            connect(&stranger, &QTcpSocket::readyRead, this, [&] { answer += stranger.readAll(); });
            stranger.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(stranger.waitForConnected(5000));
            stranger.write(request);
            // The macro runs the event loop while it checks, which lets the listener answer. The
            // closed connection is the sign that the whole page has been sent.
            QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QAbstractSocket::UnconnectedState, 10000);
            answer += stranger.readAll();
            QCOMPARE(answer, responseHead + page);
            // Checked after each stranger, so a failure points to the request that ended the wait.
            QVERIFY(!result);
        }

        // Declared before the reply so that it is destroyed after it, for the same reason as in
        // Browser.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> redirect(
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/?state=%2&code=g00d")
                                                 .arg(port)
                                                 .arg(QString::fromLatin1(state))))));
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QVERIFY2(result->hasValue(),
                 qPrintable(result->hasValue() ? QString() : result->error().description()));
        QCOMPARE(m_tokenServer->requestCount(), 1);
        // The strangers sent "evil" and a run of 'a'; finding "g00d" in the single exchange shows
        // which request the service acted on.
        QCOMPARE(formFields(m_tokenServer->lastRequest().body).at(0).second, QStringLiteral("g00d"));
        // The sign-in's result and the browser's page travel separately, so the page may still be
        // on its way when the result is there.
        QTRY_VERIFY_WITH_TIMEOUT(redirect->isFinished(), 10000);
        QCOMPARE(redirect->readAll(), successPage);
        // The idle connection heard nothing and went with the listener.
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(idle.readAll(), QByteArray());
    }

    // The browser's page tells how the sign-in ended, so it waits for the exchange of the code.
    void theBrowserHearsOfAFailedExchange() {
        m_tokenServer->enqueue(
            Reply::json(400, R"({"error":"invalid_grant","error_description":"Bad Request"})"));
        m_browser->mode = Browser::Mode::followRedirect;
        m_browser->redirectPathAndQuery = QStringLiteral("/?state={state}&code=stale");
        auto& service = makeService();

        const auto result = awaitTask(service.signInWithGoogle());
        QVERIFY(!result.hasValue());
        QCOMPARE(m_tokenServer->requestCount(), 1);
        // The page must carry the same text as the result, escaped for HTML. That is only possible
        // if the listener holds its answer back until the token endpoint has replied.
        QCOMPARE(m_browser->answer(), failurePage(result.error().description().toHtmlEscaped().toUtf8()));
        QCOMPARE(m_keychain->load(refreshAccount).value(), QString());
    }

    void redirectThatNeverComesTimesOut() {
        m_browser->mode = Browser::Mode::ignore;
        auto& service = makeService();
        // Set before the sign-in starts, and short enough that the case does not sit through the
        // default wait.
        service.setRedirectTimeout(300ms);

        const auto result = awaitTask(service.signInWithGoogle());
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().description(),
                 QStringLiteral("Google sign-in timed out because the browser did not return to Nuvra. Try "
                                "connecting again."));
        QCOMPARE(result.error().as<OAuthError>()->kind(), OAuthError::Kind::timedOut);

        // The listener is gone: a browser coming back late finds nothing on the port.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, quint16(m_browser->redirectURI().port()));
        QVERIFY(!late.waitForConnected(5000));
        // waitForConnected() also returns false when it merely runs out of time. The refused error
        // is what shows that nobody listens on the port any more.
        QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(m_tokenServer->requestCount(), 0);
    }

    // The desktop's own opener of web pages: an xdg-open that fails, or none at all, ends the
    // sign-in at once (not after the five-minute wait) with the consent page's address, and closes
    // its listener.
    void desktopThatCannotOpenPagesFailsAtOnce_data() {
        QTest::addColumn<bool>("openerExists");
        QTest::newRow("xdg-open fails") << true;
        QTest::newRow("no xdg-open") << false;
    }
    void desktopThatCannotOpenPagesFailsAtOnce() {
        QFETCH(bool, openerExists);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString opened = bin.filePath(QStringLiteral("opened"));
        if (openerExists) {
            QFile script(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.toUtf8() +
                         "'\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
            // Closing writes out what QFile still buffers, so the script is complete on disk
            // before it is run. It also needs the execute permission set next.
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QByteArray inheritedPath = qgetenv("PATH");
        // PATH belongs to the whole process, and a failing check returns from the function at
        // once. The guard puts the old value back on every way out, so later cases are not
        // affected.
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", inheritedPath); });
        // With the script, its directory comes first and hides any installed xdg-open. Without it,
        // PATH is the empty directory alone, because the inherited directories might contain a
        // real one.
        qputenv("PATH", openerExists ? bin.path().toUtf8() + ':' + inheritedPath : bin.path().toUtf8());
        // Built here rather than by makeService(), which would pass in the test's Browser instead
        // of the desktop's opener.
        m_service = std::make_unique<OAuthService>(
            m_keychain, OAuthService::Endpoints{m_tokenServer->baseUrl(), m_tokenServer->baseUrl()},
            OAuthService::desktopBrowser(), testClient());
        // The long default wait is deliberately in force, so finishing within the limit below
        // cannot be the timeout at work.
        QCOMPARE(m_service->redirectTimeout(), OAuthService::defaultRedirectTimeout);

        QElapsedTimer took;
        took.start();
        const auto result = awaitTask(m_service->signInWithGoogle());
        // Well within the wait for a browser, with room for a slow machine.
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(!result.hasValue());
        const auto* error = result.error().as<OAuthError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), OAuthError::Kind::browserUnavailable);
        QCOMPARE(
            result.error().description(),
            QStringLiteral("Nuvra could not open a web browser for the Google sign-in. Set a default web "
                           "browser for your desktop, then connect again."));
        // The error holds two texts: description() is the sentence for the user, and message() is
        // the bare consent address, which can be parsed as a URL.
        const QUrl address(error->message());
        QCOMPARE(address.path(), QStringLiteral("/o/oauth2/v2/auth"));
        QCOMPARE(QUrlQuery(address).queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded),
                 testClient().clientID);
        if (openerExists) {
            QFile handed(opened);
            QVERIFY(handed.open(QIODevice::ReadOnly));
            // The opener must receive the address complete and unchanged, including every '&' and
            // '%' in it.
            QCOMPARE(QString::fromUtf8(handed.readAll()), error->message());
        }

        // Taken from the error because m_browser opened nothing in this case and knows no port.
        const QUrl redirect(
            QUrlQuery(address).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        QVERIFY(!late.waitForConnected(5000));
        QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(m_tokenServer->requestCount(), 0);
    }

    // A sign-in waiting for the browser ends as cancelled at the user's word and stores nothing; a
    // browser that comes back afterwards finds the port closed.
    void cancelEndsAWaitingSignIn() {
        m_browser->mode = Browser::Mode::ignore;
        auto& service = makeService();
        std::optional<Result<void>> result;
        auto signingIn = signInInto(service, &result);
        QCOMPARE(m_browser->opened, 1);
        // Runs the event loop for a moment to show that the sign-in is really waiting and does not
        // end by itself before it is cancelled.
        QTest::qWait(100);
        QVERIFY(!result);

        service.cancelSignIn();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QVERIFY(!result->hasValue());
        QCOMPARE(result->error().as<OAuthError>()->kind(), OAuthError::Kind::cancelled);
        QCOMPARE(result->error().description(), QStringLiteral("The Google sign-in was cancelled."));
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, quint16(m_browser->redirectURI().port()));
        QVERIFY(!late.waitForConnected(5000));
        QCOMPARE(m_tokenServer->requestCount(), 0);
        QVERIFY(!service.isSignedIn());

        // The next sign-in is not touched by the earlier cancel.
        m_tokenServer->enqueue(Reply::json(200, R"({"access_token":"at","refresh_token":"rt"})"));
        m_browser->mode = Browser::Mode::followRedirect;
        m_browser->redirectPathAndQuery = QStringLiteral("/?state={state}&code=c");
        const auto again = awaitTask(service.signInWithGoogle());
        QVERIFY2(again.hasValue(), qPrintable(again.hasValue() ? QString() : again.error().description()));
    }

    void emptyClientIDFailsAtOnce() {
        auto client = testClient();
        client.clientID.clear();
        auto& service = makeService(client);

        const auto result = awaitTask(service.signInWithGoogle());
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().description(),
                 QStringLiteral("Google OAuth Client ID not set. Register at console.cloud.google.com"));
        QCOMPARE(result.error().as<OAuthError>()->kind(), OAuthError::Kind::notConfigured);
        // The missing ID has to be noticed before the consent page is opened, not by Google
        // afterwards.
        QCOMPARE(m_browser->opened, 0);
    }

    void pkcePairIsUrlSafeAndMatches() {
        // 43 characters are what 32 bytes take in unpadded base64url: 256 bits at 6 per character,
        // rounded up. For the challenge that is the length of a SHA-256 digest.
        const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
        QSet<QString> verifiers;
        for (int i = 0; i < 20; ++i) {
            const auto pair = OAuthService::generatePKCE();
            QVERIFY2(urlSafe.match(pair.verifier).hasMatch(), qPrintable(pair.verifier));
            QVERIFY2(urlSafe.match(pair.challenge).hasMatch(), qPrintable(pair.challenge));
            // Compares in the other direction from the sign-in case: the challenge is decoded and
            // its bytes are held against the digest of the verifier's text.
            QCOMPARE(QByteArray::fromBase64(pair.challenge.toLatin1(), QByteArray::Base64UrlEncoding),
                     QCryptographicHash::hash(pair.verifier.toUtf8(), QCryptographicHash::Sha256));
            verifiers.insert(pair.verifier);
        }
        // A set drops duplicates, so fewer than 20 entries would mean that a verifier was
        // repeated.
        QCOMPARE(verifiers.size(), 20);
    }

    // What the token endpoint's reply leaves in the keychain. Every case starts with an old access
    // token, and some with an earlier refresh token.
    void tokenReplyIsStored_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("earlierRefresh");
        QTest::addColumn<QString>("expectedError"); // empty: success
        QTest::addColumn<QString>("expectedAccess");
        QTest::addColumn<QString>("expectedRefresh");

        const auto failed = QStringLiteral("Failed to exchange authorization code for tokens.");
        QTest::newRow("both tokens") << 200 << QByteArray(R"({"access_token":"a1","refresh_token":"r1"})")
                                     << QString() << QString() << "a1"
                                     << "r1";
        // A reply without a refresh token must not erase the stored one: "r0" stays beside the new
        // "a2".
        QTest::newRow("access token only keeps the earlier refresh token")
            << 200 << QByteArray(R"({"access_token":"a2"})") << "r0" << QString() << "a2"
            << "r0";
        // The access token is stored, but with no refresh token the service still does not count
        // as signed in.
        QTest::newRow("access token only, never connected")
            << 200 << QByteArray(R"({"access_token":"a3"})") << QString() << QString() << "a3" << QString();
        // The body decides, not the status: a usable access token is taken even from a 400.
        QTest::newRow("400 with an access token still counts")
            << 400 << QByteArray(R"({"access_token":"a4","refresh_token":"r4"})") << QString() << QString()
            << "a4"
            << "r4";
        QTest::newRow("400 with an error")
            << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Bad Request"})") << "r0"
            << failed << "old-access"
            << "r0";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << QString() << failed
                                  << "old-access" << QString();
        QTest::newRow("not an object")
            << 200 << QByteArray(R"(["access_token"])") << QString() << failed << "old-access" << QString();
        // A number in place of the token spoils the whole reply, so the well-formed "r5" beside it
        // is not stored either.
        QTest::newRow("access token is not text")
            << 200 << QByteArray(R"({"access_token":42,"refresh_token":"r5"})") << QString() << failed
            << "old-access" << QString();
    }
    void tokenReplyIsStored() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, earlierRefresh);
        QFETCH(QString, expectedError);
        QFETCH(QString, expectedAccess);
        QFETCH(QString, expectedRefresh);
        QVERIFY(m_keychain->save(QStringLiteral("old-access"), accessAccount).hasValue());
        // A row without an earlier token saves an empty string, which has to mean the same as no
        // token at all.
        QVERIFY(m_keychain->save(earlierRefresh, refreshAccount).hasValue());
        m_tokenServer->enqueue(Reply::json(status, body));
        auto& service = makeService();

        const auto result = awaitTask(service.exchangeCodeForTokens(
            QStringLiteral("4/0Ab"), QStringLiteral("http://127.0.0.1:4711"), QStringLiteral("v3rifier")));
        if (expectedError.isEmpty()) {
            QVERIFY2(result.hasValue(),
                     qPrintable(result.hasValue() ? QString() : result.error().description()));
        } else {
            QVERIFY(!result.hasValue());
            QCOMPARE(result.error().description(), expectedError);
        }
        QCOMPARE(m_keychain->load(accessAccount).value(), expectedAccess);
        QCOMPARE(m_keychain->load(refreshAccount).value(), expectedRefresh);
        // Being signed in follows the refresh token alone. The check is repeated for a while, so
        // it does not depend on the exact moment the service takes up its state.
        QTRY_COMPARE(service.isSignedIn(), !expectedRefresh.isEmpty());
    }

    void unreachableTokenEndpointIsANetworkError() {
        // Only the second endpoint, the one for tokens, refuses connections. The service is local
        // to this case and ends before cleanup() removes the browser its opener points to.
        OAuthService service(
            m_keychain, OAuthService::Endpoints{m_tokenServer->baseUrl(), LoopbackHttpServer::refusedUrl()},
            m_browser->opener(), testClient());
        const auto result = awaitTask(service.exchangeCodeForTokens(
            QStringLiteral("4/0Ab"), QStringLiteral("http://127.0.0.1:4711"), QStringLiteral("v3rifier")));
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().as<OAuthError>()->kind(), OAuthError::Kind::networkError);
        // Only the beginning is fixed, since the rest comes from the network layer and can differ
        // between systems.
        QVERIFY2(result.error().description().startsWith(QLatin1String("Network error: ")),
                 qPrintable(result.error().description()));
        QCOMPARE(m_keychain->load(accessAccount).value(), QString());
    }

    void refreshAccessToken_data() {
        QTest::addColumn<QString>("storedRefresh");
        // 0 is not a reply but a mark that none is queued, because the row expects no request to
        // be sent.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expectedError"); // empty: success
        QTest::addColumn<QString>("expectedAccess");
        QTest::addColumn<QString>("expectedRefresh");

        QTest::newRow("new access token")
            << "1/r1" << 200 << QByteArray(R"({"access_token":"a2","expires_in":3599})") << QString() << "a2"
            << "1/r1";
        QTest::newRow("rotated refresh token")
            << "1/r1" << 200 << QByteArray(R"({"access_token":"a3","refresh_token":"1/r2"})") << QString()
            << "a3"
            << "1/r2";
        // invalid_grant means the refresh token itself is no longer good, so both tokens are
        // removed and the user is asked to connect again. The two rows after it fail without
        // saying that, and there both tokens must survive for a later attempt.
        QTest::newRow("revoked grant disconnects")
            << "1/r1" << 400
            << QByteArray(
                   R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})")
            << QStringLiteral(
                   "Google no longer accepts Nuvra's access to your account. Connect Google again in "
                   "Settings > Integrations.")
            << QString() << QString();
        QTest::newRow("server trouble keeps the tokens")
            << "1/r1" << 503 << QByteArray("try later")
            << QStringLiteral("Failed to refresh the Google access token.") << "old-access"
            << "1/r1";
        QTest::newRow("a success without a token keeps the tokens")
            << "1/r1" << 200 << QByteArray(R"({"token_type":"Bearer"})")
            << QStringLiteral("Failed to refresh the Google access token.") << "old-access"
            << "1/r1";
        QTest::newRow("not connected sends nothing")
            << QString() << 0 << QByteArray()
            << QStringLiteral("Google is not connected. Connect it in Settings > Integrations.")
            << "old-access" << QString();
    }
    void refreshAccessToken() {
        QFETCH(QString, storedRefresh);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expectedError);
        QFETCH(QString, expectedAccess);
        QFETCH(QString, expectedRefresh);
        QVERIFY(m_keychain->save(QStringLiteral("old-access"), accessAccount).hasValue());
        QVERIFY(m_keychain->save(storedRefresh, refreshAccount).hasValue());
        if (status != 0)
            m_tokenServer->enqueue(Reply::json(status, body));
        auto& service = makeService();
        // Waits until the service has taken up the stored token, so that the signed-in state
        // checked at the end is the result of the refresh and not of a late start.
        QTRY_COMPARE(service.isSignedIn(), !storedRefresh.isEmpty());

        const auto result = awaitTask(service.refreshAccessToken());
        if (expectedError.isEmpty()) {
            QVERIFY2(result.hasValue(),
                     qPrintable(result.hasValue() ? QString() : result.error().description()));
            // The new access token is both returned and stored, and the two must agree.
            QCOMPARE(result.value(), expectedAccess);
        } else {
            QVERIFY(!result.hasValue());
            QCOMPARE(result.error().description(), expectedError);
        }
        QCOMPARE(m_keychain->load(accessAccount).value(), expectedAccess);
        QCOMPARE(m_keychain->load(refreshAccount).value(), expectedRefresh);
        // Checked once, without waiting: the state has to be right as soon as the task has ended.
        QCOMPARE(service.isSignedIn(), !expectedRefresh.isEmpty());

        if (status == 0) {
            QCOMPARE(m_tokenServer->requestCount(), 0);
            return;
        }
        QCOMPARE(m_tokenServer->requestCount(), 1);
        const auto request = m_tokenServer->lastRequest();
        QCOMPARE(request.path, QByteArray("/token"));
        // The whole form is compared, including its order. The token sent is the one stored before
        // the call, so the rotation row sends "1/r1" even though "1/r2" is in the keyring by now.
        QCOMPARE(formFields(request.body),
                 (QList<QPair<QString, QString>>{{"client_id", testClient().clientID},
                                                 {"client_secret", testClient().clientSecret},
                                                 {"refresh_token", storedRefresh},
                                                 {"grant_type", "refresh_token"}}));
    }

    void signOutDisconnects() {
        QVERIFY(m_keychain->save(QStringLiteral("a1"), accessAccount).hasValue());
        QVERIFY(m_keychain->save(QStringLiteral("r1"), refreshAccount).hasValue());
        auto& service = makeService();
        // The spy below is created only after the service has come up as signed in. Otherwise that
        // first change could be counted along with the one from signing out.
        QTRY_VERIFY(service.isSignedIn());
        QSignalSpy changed(&service, &OAuthService::signedInChanged);

        const auto result = awaitTask(service.signOut());
        QVERIFY(result.hasValue());
        QVERIFY(!service.isSignedIn());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_keychain->load(accessAccount).value(), QString());
        QCOMPARE(m_keychain->load(refreshAccount).value(), QString());
    }

private:
    // Replaces the service of the current case, so a reference from an earlier call is dead after
    // the next one. The server and the browser must already exist, which init() sees to. The
    // client is a parameter so that a case can spoil one of its fields.
    OAuthService& makeService(OAuthService::Client client = testClient()) {
        // The consent page is never fetched: the browser here only follows the redirect.
        m_service = std::make_unique<OAuthService>(
            m_keychain, OAuthService::Endpoints{m_tokenServer->baseUrl(), m_tokenServer->baseUrl()},
            m_browser->opener(), std::move(client));
        return *m_service;
    }

    // Lives as long as the test object and is shared with each service, so tokens outlast a case
    // unless init() removes them.
    std::shared_ptr<SecretServiceKeychain> m_keychain = std::make_shared<SecretServiceKeychain>();
    std::unique_ptr<LoopbackHttpServer> m_tokenServer;
    std::unique_ptr<Browser> m_browser;
    // Declared last and so destroyed first, the same order cleanup() follows, should the object go
    // away without it.
    std::unique_ptr<OAuthService> m_service;
};

// A Q_OBJECT class defined in a .cpp file needs moc's output included in that same file, below the
// class, because the generated code has to see its full definition.
NUVRA_TEST(OAuthServiceTest)
#include "OAuthServiceTest.moc"
