/*
 * Reads the kernel's status text afresh on each call and picks one line by its label.
 */
#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>

namespace nuvra::bench {

namespace {

double statusMB(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:   20480 kB" is cut to "20480 kB", then to "20480", and 20480 / 1024 gives 20 MB.
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

double residentMB() {
    return statusMB(QByteArrayLiteral("VmRSS:"));
}

double peakResidentMB() {
    return statusMB(QByteArrayLiteral("VmHWM:"));
}

} // namespace nuvra::bench
