// A process that installs the crash handler and then fails the way its argument says, for
// CrashHandlerTest, which watches how it ends and what it leaves behind.
#include "app/CrashHandler.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

// Never returns for a depth that starts at 0; the test keeps the compiler from seeing that.
int recurse(int depth) {
    volatile char ballast[4096];
    ballast[0] = static_cast<char>(depth);
    if (depth < 0)
        return 0;
    return recurse(depth + 1) + ballast[0];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(NUVRA_VERSION));
    if (argc < 2)
        return 2;
    nuvra::CrashHandler::install();

    const char* how = argv[1];
    if (std::strcmp(how, "raise-segv") == 0) {
        std::raise(SIGSEGV);
    } else if (std::strncmp(how, "raise=", 6) == 0) {
        std::raise(std::atoi(how + 6));
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(how, "fault") == 0) {
        // A page that may not be touched: a real fault, which a null pointer would not be under
        // the undefined-behaviour checker.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else if (std::strcmp(how, "overflow") == 0) {
        return recurse(0);
    } else if (std::strcmp(how, "exit") == 0) {
        return 0;
    }
    return 3;
}
