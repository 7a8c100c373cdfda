// The first onboarding frame: its one button finishes the onboarding before the owner is called.
#include "SettingsScope.h"
#include "TestRunner.h"

#include "core/AppSettings.h"
#include "core/SecretServiceKeychain.h"
#include "settings/OnboardingView.h"
#include "ui/NuvraTheme.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace nuvra;

class OnboardingViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void getStartedCompletesTheOnboardingFirst() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), std::make_shared<SecretServiceKeychain>());
        QVERIFY(!settings.hasCompletedOnboarding());
        int completed = 0;
        bool doneInside = false;
        OnboardingView view(settings, [&] {
            ++completed;
            doneInside = settings.hasCompletedOnboarding();
        });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto* title = view.findChild<QLabel*>(QStringLiteral("titleLabel"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Welcome to Nuvra Notes"));
        QCOMPARE(title->font(), NuvraTheme::displayFont());
        auto* start = view.findChild<QPushButton*>(QStringLiteral("getStartedButton"));
        QVERIFY(start);
        QCOMPARE(start->text(), QStringLiteral("Get Started"));

        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(completed, 1);
        QVERIFY(doneInside);
        // Stored, so the next launch skips it.
        QVERIFY(AppSettings(scope.defaults(), std::make_shared<SecretServiceKeychain>())
                    .hasCompletedOnboarding());
    }
};

NUVRA_TEST(OnboardingViewTest)
#include "OnboardingViewTest.moc"
