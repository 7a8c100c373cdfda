#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Each folder's tests build into one executable; its classes register here and the runner runs
// one of them (named as the first argument, which is how CTest calls it) or all of them.
namespace nuvra::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

bool registerTest(const char* name, TestFactory factory);
int runTests(int argc, char** argv);

} // namespace nuvra::test

#define NUVRA_TEST(Class)                                                                                    \
    namespace {                                                                                              \
    [[maybe_unused]] const bool registered##Class =                                                          \
        ::nuvra::test::registerTest(#Class, [] { return std::make_unique<Class>(); });                       \
    }
