#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>

// The feedback and bug-report mail drafts. Each composes a subject and a body that ends in a block
// of system information, turns them into a "mailto:" link and hands it to the desktop, which opens
// the user's mail program with the draft; nothing is sent by Nuvra itself. Main thread; the check
// for a running Ollama server waits for "pgrep" (a few milliseconds).
namespace nuvra {

// What the system-information block reports; gathered anew at every call.
struct SystemInfo {
    QString version;       // the application version, "?" when unknown
    QString build;         // the build number, "?" when unknown
    QString osVersion;     // the distribution and its version
    QString hardwareModel; // the machine's product name
    std::uint64_t memoryBytes = 0;
    QString ollamaLine; // "Ollama running: Yes" / "No"
};

inline const QString feedbackAddress = QStringLiteral("feedback@nuvra.app");

QString appVersionString();
QString appBuildString();
QString hardwareModel();
// Runs "/usr/bin/pgrep -x ollama" and waits for it.
QString ollamaRunningLine();
SystemInfo currentSystemInfo();

QString systemInfoBlock(const SystemInfo& info);
QString feedbackSubject(const SystemInfo& info);
QString bugReportSubject(const SystemInfo& info);
QString feedbackBody(const SystemInfo& info);
QString bugReportBody(const SystemInfo& info);
// Letters, digits and ! $ & ' ( ) * + , - . / : ; = ? _ ~ @ stay; everything else is %XX of UTF-8.
QString percentEncodeQuery(const QString& text);
QUrl mailURL(const QString& subject, const QString& body);

void sendFeedbackMail();
void sendBugReportMail();

} // namespace nuvra
