// A plain window of another process that takes the keyboard focus, so that a test can press the
// global hot key while Nuvra is not the active application. It prints "focused" once it has the
// focus and stays until it is killed or its standard input closes.
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Another application"));
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Focus window"));
    window.resize(320, 120);
    window.show();

    // Without a window manager nothing hands out the focus, so the window asks for it until it has it.
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, &window, [&window, &ask] {
        if (window.isActiveWindow()) {
            ask.stop();
            std::puts("focused");
            std::fflush(stdout);
            return;
        }
        window.activateWindow();
        if (QWindow* handle = window.windowHandle())
            handle->requestActivate();
    });
    ask.start(100);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    return QApplication::exec();
}
