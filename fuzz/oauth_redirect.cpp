// The sign-in's loopback listener: while a sign-in waits, any local process can connect to the port
// and send whatever it likes, in as many pieces as it likes. The first byte sets how the rest is cut
// into pieces; the listener must come to the same outcome whether the request arrives whole or in
// pieces, must never wait for more once it holds its limit, and takes nothing from the request that
// the request did not hold.
#include "FuzzInput.h"

#include "services/OAuthRedirectListener.h"

#include <algorithm>

using namespace nuvra;
using Redirect = OAuthRedirectListener::Redirect;

namespace {

// What the listener comes to when the bytes arrive in the given pieces: it keeps at most its limit
// and asks after each piece, then once more when the peer closes.
Redirect readInPieces(QByteArrayView request, quint8 seed) {
    QByteArray received;
    quint32 state = seed;
    const qsizetype largest = 1 + seed;
    qsizetype at = 0;
    while (at < request.size()) {
        state = state * 1103515245u + 12345u;
        const qsizetype piece = std::min(request.size() - at, 1 + qsizetype(state >> 16) % largest);
        const qsizetype room = OAuthRedirectListener::maxRequestBytes - received.size();
        received += request.sliced(at, piece).first(std::min(piece, room));
        at += piece;
        const auto redirect = OAuthRedirectListener::readRedirect(received, /*closed=*/false);
        if (redirect.kind != Redirect::Kind::incomplete)
            return redirect;
    }
    return OAuthRedirectListener::readRedirect(received, /*closed=*/true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const quint8 seed = data[0];
    const QByteArrayView request = fuzz::bytes(data + 1, size - 1);

    auto whole = OAuthRedirectListener::readRedirect(request, /*closed=*/false);
    if (request.size() >= OAuthRedirectListener::maxRequestBytes)
        fuzz::require(whole.kind != Redirect::Kind::incomplete,
                      "the listener stops waiting once it holds its limit");
    if (whole.kind == Redirect::Kind::incomplete)
        whole = OAuthRedirectListener::readRedirect(request, /*closed=*/true);
    fuzz::require(whole.kind != Redirect::Kind::incomplete, "a closed connection has an outcome");
    fuzz::require((whole.kind == Redirect::Kind::nothing) == request.isEmpty(),
                  "only a connection that sent nothing ends with nothing");

    fuzz::require(readInPieces(request, seed) == whole,
                  "a request in pieces has the outcome of the same bytes whole");

    // A code or a reason is taken from the request, never made longer than what arrived.
    const qsizetype read = std::min(request.size(), OAuthRedirectListener::maxRequestBytes);
    // A request line that the listener could not read to its end may hold any part of a code.
    if (request.size() >= OAuthRedirectListener::maxRequestBytes && !request.first(read).contains("\r\n"))
        fuzz::require(whole.kind == Redirect::Kind::failed, "a request line cut off at the limit is refused");
    if (whole.kind == Redirect::Kind::code)
        fuzz::require(whole.text.size() <= read, "the code is no longer than the request");
    if (whole.kind == Redirect::Kind::failed) {
        fuzz::require(!whole.text.trimmed().isEmpty(), "a failure gives the user a reason to read");
        fuzz::require(whole.text.size() <= std::max<qsizetype>(read, 64),
                      "the reason is no longer than the request");
        // The reason comes from whoever sent the request; it must not add markup to the page.
        fuzz::require(OAuthRedirectListener::failurePage(whole.text).count('<') ==
                          OAuthRedirectListener::failurePage(QString()).count('<'),
                      "the failure page shows the reason as text");
    }
    return 0;
}
