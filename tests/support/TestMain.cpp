#include "TestRunner.h"

#ifdef NUVRA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Nuvra"));
    TestApplication::setApplicationName(QStringLiteral("Nuvra"));
    TestApplication::setApplicationVersion(QStringLiteral(NUVRA_VERSION));
    return nuvra::test::runTests(argc, argv);
}
