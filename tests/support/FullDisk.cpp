#include "FullDisk.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace nuvra::test {

namespace {
const QString fillerName = QStringLiteral(".filler");
} // namespace

FullDisk::FullDisk(qint64 size) {
    if (!m_directory.isValid()) {
        m_error = m_directory.errorString();
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(m_directory.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_error = QStringLiteral("A tmpfs could not be mounted on %1: %2")
                      .arg(m_directory.path(), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk() {
    // Lazily, so a file some test left open does not keep the mount (and the folder) behind.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_directory.path()).constData(), MNT_DETACH);
}

bool FullDisk::fill() {
    QFile filler(filePath(fillerName));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) > 0) {
    }
    // The last block may have gone in part; single bytes take what is left of it.
    while (filler.write("x", 1) == 1) {
    }
    return true;
}

void FullDisk::free() {
    QFile::remove(filePath(fillerName));
}

} // namespace nuvra::test
