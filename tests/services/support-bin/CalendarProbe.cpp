// Asks for calendar access and the next day's events in a process of its own, so a test can give
// it an environment the test process cannot have itself (a session bus that does not exist).
// Prints "access:granted", "access:denied" or "access:error:<text>", then "authorized:<0|1>" and
// "events:<count>" or "events:error:<text>".
#include "services/CalendarService.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTextStream>

using namespace nuvra;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CalendarService service;
    QTextStream out(stdout);
    QCoro::waitFor([&]() -> QCoro::Task<> {
        const auto access = co_await service.requestAccess();
        if (access)
            out << "access:" << (access.value() ? "granted" : "denied") << "\n";
        else
            out << "access:error:" << access.error().description() << "\n";
        out << "authorized:" << (service.authorized() ? 1 : 0) << "\n";
        const auto events = co_await service.upcomingEvents(1440, {});
        if (events)
            out << "events:" << events.value().size() << "\n";
        else
            out << "events:error:" << events.error().description() << "\n";
    }());
    return 0;
}
