#include "app/NuvraApp.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Nuvra"));
    QApplication::setApplicationName(QStringLiteral("Nuvra"));
    QApplication::setApplicationVersion(QStringLiteral(NUVRA_VERSION));
    // Ties the windows to packaging/nuvra.desktop, whose icon and name the desktop then shows.
    QApplication::setDesktopFileName(QStringLiteral("nuvra"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/nuvra/nuvra.svg")));

    nuvra::NuvraApp nuvra;
    nuvra.show();
    return QApplication::exec();
}
