#include "TestRunner.h"

#include "core/ProcessEnd.h"

#ifdef NUVRA_TEST_GUI
#include "ui/NuvraStyle.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    int status = 0;
    {
        TestApplication app(argc, argv);
        TestApplication::setOrganizationName(QStringLiteral("Nuvra"));
        TestApplication::setApplicationName(QStringLiteral("Nuvra"));
        TestApplication::setApplicationVersion(QStringLiteral(NUVRA_VERSION));
#ifdef NUVRA_TEST_GUI
        // The windows are tested in the look the application gives them.
        nuvra::NuvraStyle::install();
#endif
        status = nuvra::test::runTests(argc, argv);
    }
    // As the application does: a test that used the microphone would otherwise risk Qt
    // Multimedia's crash at exit after every test function passed.
    nuvra::endProcess(status);
}
