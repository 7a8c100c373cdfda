/*
 * Runs a helper program as a child process until its output reports the focus, and ends it on
 * destruction, by force after ten seconds.
 */
#include "OtherApplication.h"

namespace nuvra::test {

bool OtherApplication::start() {
    m_process.start(QStringLiteral(FOCUS_WINDOW), {QStringLiteral("Another application")});
    if (!m_process.waitForStarted(30000))
        return false;
    // Output can arrive in pieces, so the search covers everything gathered so far.
    while (!m_output.contains("focused")) {
        if (!m_process.waitForReadyRead(30000))
            return false;
        m_output += m_process.readAllStandardOutput();
    }
    return true;
}

OtherApplication::~OtherApplication() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished();
}

} // namespace nuvra::test
