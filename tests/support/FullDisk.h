#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (a tmpfs mounted in a temporary folder) that a test can fill to the
// last byte, to see what a write meets on a full disk: the write itself may succeed into the page
// cache, and only the flush or the close fails. Mounting needs root, which the test session has; a
// disk that cannot be mounted is an error, not a skipped test. The mount goes with the scope.
namespace nuvra::test {

class FullDisk {
public:
    explicit FullDisk(qint64 size = 64 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when mounted, else why it is not.
    QString error() const { return m_error; }
    QString path() const { return m_directory.path(); }
    QString filePath(const QString& relative) const { return m_directory.filePath(relative); }

    // Takes every free byte with a file of filler, so that the next write finds the disk full.
    bool fill();
    // Gives the space back.
    void free();

private:
    QTemporaryDir m_directory;
    QString m_error;
    bool m_mounted = false;
};

} // namespace nuvra::test
