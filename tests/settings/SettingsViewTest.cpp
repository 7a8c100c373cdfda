// The settings window: its six tabs in order over one settings store.
#include "SettingsRig.h"
#include "TestRunner.h"

#include "settings/SettingsView.h"
#include "ui/SymbolIcon.h"

#include <QTabWidget>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

class SettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheSixTabsInOrderOnGeneral() {
        SettingsRig rig;
        SettingsView view(rig.dependencies());
        QTabWidget* tabs = view.tabs();
        const QStringList titles{QStringLiteral("General"),      QStringLiteral("Audio"),
                                 QStringLiteral("AI"),           QStringLiteral("Shortcuts"),
                                 QStringLiteral("Integrations"), QStringLiteral("Privacy")};
        const QStringList symbols{
            QStringLiteral("gearshape"), QStringLiteral("waveform"), QStringLiteral("brain.head.profile"),
            QStringLiteral("keyboard"),  QStringLiteral("link"),     QStringLiteral("hand.raised")};
        QCOMPARE(tabs->count(), titles.size());
        for (int index = 0; index < tabs->count(); ++index) {
            QCOMPARE(tabs->tabText(index), titles[index]);
            QCOMPARE(SymbolIcon::symbolOf(tabs->widget(index)), symbols[index]);
            QVERIFY(!tabs->tabIcon(index).isNull());
        }
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->size(), QSize(640, 520));
    }
};

NUVRA_TEST(SettingsViewTest)
#include "SettingsViewTest.moc"
