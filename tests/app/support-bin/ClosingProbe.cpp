// Runs the real application on a first start, so the consent notice is up, and ends it the way its
// argument says: "close" closes the main window while the meeting-history window is still open, as
// the window's close button would; "quit" chooses the menu's Quit; "ctrl+q" presses Ctrl+Q on the
// X server with xdotool once the consent sheet has the focus (run it on the xcb platform). It
// prints "ended" once the main loop has returned.
#include "ContentViewProbe.h"
#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "app/NuvraApp.h"
#include "app/SceneWindows.h"
#include "core/ProcessEnd.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Nuvra"));
    QApplication::setApplicationName(QStringLiteral("Nuvra"));
    const bool viaMenu = argc > 1 && std::strcmp(argv[1], "quit") == 0;
    const bool viaKey = argc > 1 && std::strcmp(argv[1], "ctrl+q") == 0;

    nuvra::NuvraApp nuvra;
    nuvra.show();
    nuvra.sceneWindows().directory().open(nuvra::AppWindow::meetingHistory);
    QTimer keyTimer;
    if (viaKey) {
        // The key goes to whichever window has the X focus: wait until that is the sheet.
        QObject::connect(&keyTimer, &QTimer::timeout, &nuvra, [&nuvra, &keyTimer] {
            QDialog* sheet = nuvra::test::presentedSheet(*nuvra.mainWindow().contentView());
            if (!sheet || QApplication::activeWindow() != sheet)
                return;
            keyTimer.stop();
            QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        });
        keyTimer.start(100);
    }
    QTimer::singleShot(0, &nuvra, [&nuvra, viaMenu, viaKey] {
        if (viaKey)
            return;
        if (viaMenu)
            nuvra.menuCommands().quit()->trigger();
        else
            nuvra.mainWindow().close();
    });
    const int status = QApplication::exec();
    std::puts("ended");
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Ends as the application's own main() does.
    nuvra::endProcess(runApplication(argc, argv));
}
