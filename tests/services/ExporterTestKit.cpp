#include "ExporterTestKit.h"

namespace nuvra::test {

void checkJsonRequest(const RecordedRequest& request, const QByteArray& method, const QByteArray& path,
                      const QByteArray& token) {
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(request.header("Authorization"), "Bearer " + token);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
}

} // namespace nuvra::test
