/*
 * Drives Qt's own file dialog through its name field and prepares or reads the files around it, so
 * that save tests can go from a typed path to the bytes on disk.
 */
#include "SaveDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace nuvra::test {

// A failed QVERIFY returns from this helper only; the calling test runs on with the failure
// recorded.
void fill(QFileDialog* dialog, const QString& path) {
    QVERIFY(dialog);
    // This is the object name Qt gives the field inside its own dialog; a native dialog has no
    // such child.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    // Set rather than typed: the name field's completer would take the Return of a typed path.
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

QString proposedName(const QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so earlier content is replaced. A failed write gives -1, which
// never equals the size.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The folder stays read-only afterwards, even when /proc is returned, so the caller restores its
// permissions.
QString readOnlyFolder(const QTemporaryDir& scratch) {
    QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(scratch.filePath(QStringLiteral("probe")));
    // Creating a file is the real test of the permissions, since root can write despite them.
    if (!probe.open(QIODevice::WriteOnly))
        return scratch.path();
    probe.close();
    probe.remove();
    return QStringLiteral("/proc");
}

} // namespace nuvra::test
