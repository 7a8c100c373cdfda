// Quits an application while a serial worker and a background job still have work, and tells what
// had ended by the time the QApplication was gone: "serial <jobs ended>, background <jobs ended>".
#include "core/BackgroundJob.h"
#include "core/SerialWorker.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

using namespace nuvra;

namespace {

std::atomic<int> serialEnded = 0;
std::atomic<int> backgroundEnded = 0;
// Never ended, as the worker of a task that the quit leaves suspended.
SerialWorker* abandoned = nullptr;

} // namespace

int main(int argc, char** argv) {
    {
        QCoreApplication app(argc, argv);
        abandoned = new SerialWorker;
        for (int i = 0; i < 3; ++i) {
            abandoned->run([] {
                QThread::msleep(100);
                ++serialEnded;
            });
        }
        BackgroundJob::run([] {
            QThread::msleep(200);
            ++backgroundEnded;
        });
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
    std::printf("serial %d, background %d\n", serialEnded.load(), backgroundEnded.load());
    return 0;
}
