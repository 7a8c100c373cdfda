#include "app/NuvraApp.h"
#include "ui/SymbolIcon.h"

#include <QApplication>

int main(int argc, char** argv) {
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
    return QApplication::exec();
}
