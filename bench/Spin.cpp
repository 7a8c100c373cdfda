/*
 * Waits in a nested event loop, so timers and events still run.
 */
#include "Spin.h"

#include <QEventLoop>
#include <QTimer>

namespace nuvra::bench {

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace nuvra::bench
