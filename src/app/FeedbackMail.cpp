/*
 * Drafts are built in stages: currentSystemInfo() takes a snapshot of the machine, the subject and
 * body functions turn it into text, mailURL() escapes both texts into one link, and openMail()
 * passes that to the desktop. The text functions depend only on the SystemInfo they are given, so
 * equal input gives equal text. Facts that cannot be found out become a placeholder or a fallback
 * instead of an error, so they do not stop a draft.
 */
#include "app/FeedbackMail.h"

#include "app/AppLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <unistd.h>

namespace nuvra {

namespace {

const ComponentLog console = appLog("FeedbackMail");

constexpr int pgrepWaitMs = 3000;

QString orUnknown(const QString& text) {
    return text.isEmpty() ? QStringLiteral("?") : text;
}

std::uint64_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf() gives -1 for a value it cannot determine; the 0 returned here then appears as
    // "Memory: 0GB".
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying, since a 32-bit long would overflow: 4194304 pages of 4096 bytes
    // are 17179869184 bytes.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void openMail(const QString& subject, const QString& body) {
    const QUrl url = mailURL(subject, body);
    if (!url.isValid())
        return;
    if (!QDesktopServices::openUrl(url))
        console.warning().noquote() << "The desktop has no program for mail links.";
}

} // namespace

QString appVersionString() {
    return orUnknown(QCoreApplication::applicationVersion());
}

QString appBuildString() {
#ifdef NUVRA_BUILD
    // NUVRA_BUILD has to be defined as a quoted string literal, because QStringLiteral works only
    // on literals.
    return orUnknown(QStringLiteral(NUVRA_BUILD));
#else
    return QStringLiteral("?");
#endif
}

QString hardwareModel() {
    // The firmware's product name; machines without one (some boards, containers, ARM devices)
    // are named by their processor architecture instead, so the line is never empty.
    QFile productName(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (productName.open(QIODevice::ReadOnly)) {
        // trimmed() drops the newline that ends the sysfs value; a name of nothing but white space
        // counts as missing and falls through to the architecture.
        const QString name = QString::fromUtf8(productName.read(256)).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QSysInfo::currentCpuArchitecture();
}

// Only pgrep's exit code matters, 0 meaning that a process with exactly this name exists, so its
// output is discarded. A pgrep that is missing, crashes or times out also yields "No". Each wait
// is limited to pgrepWaitMs, so the three together block the caller for at most about 9 seconds.
QString ollamaRunningLine() {
    QProcess pgrep;
    pgrep.setStandardOutputFile(QProcess::nullDevice());
    pgrep.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pgrep.start(QStringLiteral("/usr/bin/pgrep"), {QStringLiteral("-x"), QStringLiteral("ollama")});
    bool running = false;
    if (pgrep.waitForStarted(pgrepWaitMs)) {
        if (pgrep.waitForFinished(pgrepWaitMs)) {
            running = pgrep.exitStatus() == QProcess::NormalExit && pgrep.exitCode() == 0;
        } else {
            pgrep.kill();
            // Waits for the killed process to end, so that the QProcess is not destroyed while it
            // is still running.
            pgrep.waitForFinished(pgrepWaitMs);
        }
    }
    return QStringLiteral("Ollama running: ") + (running ? QStringLiteral("Yes") : QStringLiteral("No"));
}

SystemInfo currentSystemInfo() {
    SystemInfo info;
    info.ollamaLine = ollamaRunningLine();
    info.version = appVersionString();
    info.build = appBuildString();
    info.osVersion = QSysInfo::prettyProductName();
    info.hardwareModel = hardwareModel();
    info.memoryBytes = physicalMemory();
    return info;
}

QString systemInfoBlock(const SystemInfo& info) {
    // The shift by 30 rounds down to whole GiB: 16500000000 bytes are shown as 15GB. The
    // two-argument arg() substitutes both values in one pass, so a "%2" inside the version would
    // stay as it is.
    return QStringList{
        QStringLiteral("--- System Info (auto-generated) ---"),
        QStringLiteral("App: Nuvra %1 (%2)").arg(info.version, info.build),
        QStringLiteral("Linux: ") + info.osVersion,
        QStringLiteral("Hardware: ") + info.hardwareModel,
        QStringLiteral("Memory: %1GB").arg(info.memoryBytes >> 30),
        info.ollamaLine,
    }
        .join(QLatin1Char('\n'));
}

QString feedbackSubject(const SystemInfo& info) {
    return QStringLiteral("Nuvra Feedback \u2014 v%1 (%2)").arg(info.version, info.build);
}

QString bugReportSubject(const SystemInfo& info) {
    return QStringLiteral("Nuvra Bug Report \u2014 v%1 (%2)").arg(info.version, info.build);
}

QString feedbackBody(const SystemInfo& info) {
    // The blank lines leave room above the block for the user's own text.
    return QStringLiteral("\n\n") + systemInfoBlock(info);
}

QString bugReportBody(const SystemInfo& info) {
    const QString form = QStringLiteral("**What happened:**\n"
                                        "[Describe the bug]\n"
                                        "\n"
                                        "**What I expected:**\n"
                                        "[What should have happened]\n"
                                        "\n"
                                        "**Steps to reproduce:**\n"
                                        "1.\n"
                                        "2.\n"
                                        "3.\n"
                                        "\n");
    return form + systemInfoBlock(info);
}

QString percentEncodeQuery(const QString& text) {
    // toPercentEncoding keeps letters, digits and "-._~" and writes upper-case hex digits.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,/:;=?@")));
}

QUrl mailURL(const QString& subject, const QString& body) {
    // An "&" left raw inside a value would end it: the rest of the body would be lost, or read as a
    // further header of the draft (a hardware name "A&B", or "&cc=" in a text). Inside the two
    // values it is escaped like the other characters with a meaning in the query.
    const auto encodeValue = [](const QString& text) {
        // The "&" is replaced after the encoding; done before, its "%26" would itself be encoded
        // to "%2526".
        return percentEncodeQuery(text).replace(QLatin1Char('&'), QLatin1String("%26"));
    };
    // Strict mode makes a malformed link invalid instead of quietly repairing it, and openMail()
    // relies on that in its isValid() test.
    return QUrl(QStringLiteral("mailto:") + feedbackAddress + QStringLiteral("?subject=") +
                    encodeValue(subject) + QStringLiteral("&body=") + encodeValue(body),
                QUrl::StrictMode);
}

void sendFeedbackMail() {
    // One snapshot serves both subject and body, so they agree and pgrep runs once per draft.
    const SystemInfo info = currentSystemInfo();
    openMail(feedbackSubject(info), feedbackBody(info));
}

void sendBugReportMail() {
    const SystemInfo info = currentSystemInfo();
    openMail(bugReportSubject(info), bugReportBody(info));
}

} // namespace nuvra
