// placeholder, filled below
#include "TestRunner.h"
#include <QObject>
class IntegrationsSettingsTabTest : public QObject {
    Q_OBJECT
};
NUVRA_TEST(IntegrationsSettingsTabTest)
#include "IntegrationsSettingsTabTest.moc"
