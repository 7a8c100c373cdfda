#pragma once

#include "LoopbackHttpServer.h"

#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <QTest>

// What the Notion and Linear exporters' tests share: the checks of the request every exporter sends
// and of the result it ends with. They fail the running test; a caller that reads on after one
// returns when QTest::currentTestFailed().
namespace nuvra::test {

// The request has that verb and path, carries the token as a bearer and says its body is JSON.
void checkJsonRequest(const RecordedRequest& request, const QByteArray& method, const QByteArray& path,
                      const QByteArray& token);

// A success when expectedError is empty; otherwise a failure worded so, with the exporter's own
// error behind it.
template <typename Exporter> void checkResult(const Result<void>& result, const QString& expectedError = {}) {
    if (expectedError.isEmpty()) {
        QVERIFY2(result.hasValue(), qPrintable(result.hasValue() ? QString() : result.error().description()));
        return;
    }
    QVERIFY(!result.hasValue());
    QCOMPARE(result.error().description(), expectedError);
    QVERIFY(result.error().as<typename Exporter::ExportError>());
}

// The exporter's networkError, worded as one.
template <typename Exporter> void checkNetworkError(const Result<void>& result) {
    using ExportError = typename Exporter::ExportError;
    QVERIFY(!result.hasValue());
    const auto* error = result.error().as<ExportError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), ExportError::Kind::networkError);
    QVERIFY2(result.error().description().startsWith(QLatin1String("Network error: ")),
             qPrintable(result.error().description()));
}

} // namespace nuvra::test
