// Runs the real application on a first start, so the consent notice is up, and ends it the way its
// argument says: "close" closes the main window while the meeting-history window is still open, as
// the window's close button would; "quit" chooses the menu's Quit. It prints "ended" once the main
// loop has returned.
#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "app/NuvraApp.h"
#include "app/SceneWindows.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Nuvra"));
    QApplication::setApplicationName(QStringLiteral("Nuvra"));
    const bool viaMenu = argc > 1 && std::strcmp(argv[1], "quit") == 0;

    nuvra::NuvraApp nuvra;
    nuvra.show();
    nuvra.sceneWindows().open(nuvra::SceneWindows::meetingHistoryID);
    QTimer::singleShot(0, &nuvra, [&nuvra, viaMenu] {
        if (viaMenu)
            nuvra.menuCommands().quit()->trigger();
        else
            nuvra.mainWindow().close();
    });
    const int status = QApplication::exec();
    std::puts("ended");
    return status;
}
