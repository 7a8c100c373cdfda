/*
 * Each action is a list of arguments handed to runXdotool, which blocks until the program ends and
 * turns a failure into a sentence.
 */
#include "XServerInput.h"

#include <QProcess>
#include <QStringList>

namespace nuvra::test::xserver {

QString runXdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    // Reached both when the program could not be started and when it still runs after ten seconds;
    // errorString tells which.
    if (!xdotool.waitForFinished(10000))
        return QStringLiteral("xdotool did not finish: ") + xdotool.errorString();
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0)
        return QStringLiteral("xdotool failed: ") + QString::fromLocal8Bit(xdotool.readAllStandardError());
    return {};
}

QString pressKeys(const QString& keys) {
    return runXdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

QString movePointer(QPoint global) {
    // xdotool waits for a motion that never comes when the pointer is there already: it goes
    // beside the point first.
    return runXdotool({QStringLiteral("mousemove"), QString::number(global.x() + 1),
                       QString::number(global.y()), QStringLiteral("mousemove"), QStringLiteral("--sync"),
                       QString::number(global.x()), QString::number(global.y())});
}

QString click() {
    return runXdotool({QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace nuvra::test::xserver
