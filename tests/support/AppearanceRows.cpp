#include "AppearanceRows.h"

#include <QTest>

namespace nuvra::test {

void addLightAndDarkRows() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

} // namespace nuvra::test
