#pragma once

#include <QString>

// The fatal-signal handler: on SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGTRAP it writes a short
// crash log (the signal and a backtrace) into the crash-log folder, then restores the signal's
// default action and raises it again, so the process ends exactly as it would have without it.
// Only async-signal-safe calls run in the handler; the file name is prepared at install time.
namespace nuvra::CrashHandler {

// "logs" in the state folder (core/StateFolder.h), beside the debug log.
QString crashLogFolder();

// Creates the folder (an error is ignored) and installs the handler for the six signals, in the
// order above. Installing again replaces the previous installation.
void install();

} // namespace nuvra::CrashHandler
