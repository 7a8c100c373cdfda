#include "app/NuvraApp.h"
#include "core/ProcessEnd.h"
#include "ui/SymbolIcon.h"

#include <QApplication>

int main(int argc, char** argv) {
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Nuvra"));
        QApplication::setApplicationName(QStringLiteral("Nuvra"));
        QApplication::setApplicationVersion(QStringLiteral(NUVRA_VERSION));
        // Ties the windows to packaging/nuvra.desktop, whose icon and name the desktop then shows.
        QApplication::setDesktopFileName(QStringLiteral("nuvra"));
        // The bundled ":/nuvra/nuvra.svg", registered on the way.
        QApplication::setWindowIcon(nuvra::SymbolIcon::applicationIcon());

        nuvra::NuvraApp nuvra;
        nuvra.show();
        status = QApplication::exec();
    }
    // The window, the recording and the application object are gone; Qt Multimedia's PulseAudio
    // connection would otherwise end in a static destructor that can crash (core/ProcessEnd.h).
    nuvra::endProcess(status);
}
