#pragma once

#include <QByteArray>
#include <QString>

class QFileDialog;
class QTemporaryDir;

// What the tests of the saves share: Qt's own file dialog (the tests turn the native one off) filled
// as a user fills it, and the files around it.
namespace nuvra::test {

// Puts the path in the dialog's name field and presses Return there, as a user does.
void fill(QFileDialog* dialog, const QString& path);
// The name the dialog proposes, as its name field shows it.
QString proposedName(const QFileDialog* dialog);

// The file's bytes; empty when it cannot be read.
QByteArray contentsOf(const QString& path);
// An older file in the save's way; false when it could not be written.
bool writeFile(const QString& path, const QByteArray& bytes);
// A folder no file can be created in: `scratch` made read-only, or, where permissions do not bind
// (the tests run as root in some containers), /proc.
QString readOnlyFolder(const QTemporaryDir& scratch);

} // namespace nuvra::test
