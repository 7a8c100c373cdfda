/*
 * Test classes add a factory to a map ordered by name while static objects are initialised, before
 * main; runTests then picks one name or all, and builds each object just before its run.
 */
#include "TestRunner.h"

#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace nuvra::test {

namespace {
std::map<std::string, TestFactory>& registry() {
    // Created on first use, because registrations run from other source files' static
    // initialisers, whose order is not fixed.
    static std::map<std::string, TestFactory> tests;
    return tests;
}
} // namespace

bool registerTest(const char* name, TestFactory factory) {
    registry().emplace(name, std::move(factory));
    return true;
}

int runTests(int argc, char** argv) {
    // Tests never read or write the real user's folders.
    QStandardPaths::setTestModeEnabled(true);

    std::vector<char*> args(argv, argv + argc);
    std::vector<std::string> selected;
    if (args.size() > 1 && args[1][0] != '-') {
        selected.emplace_back(args[1]);
        // Qt Test would take the class name for a test function's name.
        args.erase(args.begin() + 1);
    } else {
        for (const auto& entry : registry())
            selected.push_back(entry.first);
    }

    int failures = 0;
    for (const auto& name : selected) {
        const auto found = registry().find(name);
        if (found == registry().end()) {
            std::fprintf(stderr, "No test class named %s is registered.\n", name.c_str());
            return 2;
        }
        const auto test = found->second();
        failures += QTest::qExec(test.get(), int(args.size()), args.data());
    }
    // Folded to 0 or 1, since an exit status of 256 failures could wrap to 0.
    return failures == 0 ? 0 : 1;
}

} // namespace nuvra::test
