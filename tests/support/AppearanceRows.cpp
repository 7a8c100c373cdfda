/*
 * Fills the tables of data-driven tests that run in the light and dark appearances; call these
 * from a test's _data function, with no rows added before them.
 */
#include "AppearanceRows.h"

#include <QTest>

namespace nuvra::test {

void addLightAndDarkRows() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void addAppearanceChangeRows() {
    QTest::addColumn<bool>("darkStart");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false << false;
    QTest::newRow("dark start") << true << true;
    QTest::newRow("switched to dark") << false << true;
    QTest::newRow("switched to light") << true << false;
}

} // namespace nuvra::test
