// The Integrations tab against the test session's calendar store (Evolution Data Server), its real
// keyring and a loopback Google token endpoint: the calendar list and choice, overlapping loads,
// the Google sign-in and sign-out, the export tokens and the feedback buttons.
#include "LoopbackHttpServer.h"
#include "SettingsRig.h"
#include "TestCalendar.h"
#include "TestRunner.h"

#include "core/SecretServiceKeychain.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "settings/IntegrationsSettingsTab.h"
#include "ui/NuvraTheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <condition_variable>
#include <mutex>

using namespace nuvra;
using namespace nuvra::test;

namespace {

const QString accessAccount = QStringLiteral("google_access_token");
const QString refreshAccount = QStringLiteral("google_refresh_token");

// A calendar store whose first listing waits until the test lets it go, as a slow store would.
class SlowFirstStore final : public CalendarStore {
public:
    Result<void> connect() override { return {}; }
    Result<QList<CalendarInfo>> calendars() override {
        std::unique_lock lock(m_mutex);
        const int call = ++m_calls;
        m_changed.notify_all();
        if (call == 1) {
            m_changed.wait(lock, [this] { return m_released; });
            return QList<CalendarInfo>{{QStringLiteral("old"), QStringLiteral("Old"), QString(), {}}};
        }
        return QList<CalendarInfo>{
            {QStringLiteral("new"), QStringLiteral("New"), QStringLiteral("Work"), {}}};
    }
    Result<QList<CalendarStoreEvent>> events(Date, Date, const QStringList&) override {
        return QList<CalendarStoreEvent>();
    }

    bool waitForCalls(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_calls >= count; });
    }
    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_released = false;
};

QSet<QString> listedIds(const IntegrationsSettingsTab& tab) {
    QSet<QString> ids;
    for (const auto& calendar : tab.calendars())
        ids.insert(calendar.id);
    return ids;
}

} // namespace

class IntegrationsSettingsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("NUVRA_SESSION_ROOT"), "run the tests through tests/session/run");
    }

    void init() {
        for (const auto& account : {accessAccount, refreshAccount, QStringLiteral("notionAPIToken"),
                                    QStringLiteral("linearAPIToken")})
            QVERIFY(m_keychain->remove(account).hasValue());
        m_marker = QStringLiteral("nuvra-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void theStoresCalendarsAreListedWithTitlesSourcesAndColours() {
        QString error;
        auto team = TestCalendar::createLocalCalendar(m_marker + QStringLiteral(" Team"), &error,
                                                      QStringLiteral("#3366cc"));
        QVERIFY2(team, qPrintable(error));
        auto plain = TestCalendar::createLocalCalendar(m_marker + QStringLiteral(" Plain"), &error);
        QVERIFY2(plain, qPrintable(error));
        SettingsRig rig(m_keychain);
        rig.settings->setCalendarEnabled(true);
        IntegrationsSettingsTab tab(rig.dependencies());
        tab.resize(640, 900);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY_WITH_TIMEOUT(tab.calendarRow(team->id()) && tab.calendarRow(plain->id()), 20000);

        QFrame* row = tab.calendarRow(team->id());
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        QCOMPARE(labels.first()->text(), m_marker + QStringLiteral(" Team"));
        QCOMPARE(labels.first()->textFormat(), Qt::PlainText);
        const auto* source = row->findChild<QLabel*>(QStringLiteral("sourceName"));
        QVERIFY(!source->text().isEmpty());
        QVERIFY(row->findChild<QFrame*>(QStringLiteral("colorBar"))
                    ->styleSheet()
                    .contains(QStringLiteral("rgba(51, 102, 204, 255)")));
        // Every calendar is on while nothing is chosen.
        QVERIFY(tab.calendarRowSwitch(team->id())->isChecked());
        QVERIFY(tab.calendarRowSwitch(plain->id())->isChecked());
        QVERIFY(std::is_sorted(tab.calendars().cbegin(), tab.calendars().cend(),
                               [](const auto& a, const auto& b) { return a.sourceName < b.sourceName; }));
        screenshot(&tab, QStringLiteral("integrations"));
    }

    void theChoiceChangesOnlyForTheRowsShown() {
        QString error;
        auto team = TestCalendar::createLocalCalendar(m_marker + QStringLiteral(" Team"), &error);
        QVERIFY2(team, qPrintable(error));
        auto home = TestCalendar::createLocalCalendar(m_marker + QStringLiteral(" Home"), &error);
        QVERIFY2(home, qPrintable(error));
        SettingsRig rig(m_keychain);
        rig.settings->setCalendarEnabled(true);
        IntegrationsSettingsTab tab(rig.dependencies());
        tab.resize(640, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY_WITH_TIMEOUT(tab.calendarRow(team->id()) && tab.calendarRow(home->id()), 20000);
        const QSet<QString> all = listedIds(tab);

        // Switching one off stores all the others.
        QTest::mouseClick(tab.calendarRowSwitch(team->id()), Qt::LeftButton);
        QCOMPARE(rig.settings->enabledCalendarIDs(), QSet<QString>(all).subtract({team->id()}));
        QTest::mouseClick(tab.selectAllButton(), Qt::LeftButton);
        QCOMPARE(rig.settings->enabledCalendarIDs(), all);

        // A calendar missing from the list keeps its place in the choice.
        rig.settings->setEnabledCalendarIDs({QStringLiteral("gone-offline"), home->id()});
        QVERIFY(!tab.calendarRowSwitch(team->id())->isChecked());
        QVERIFY(tab.calendarRowSwitch(home->id())->isChecked());
        QTest::mouseClick(tab.calendarRowSwitch(team->id()), Qt::LeftButton);
        QCOMPARE(rig.settings->enabledCalendarIDs(),
                 (QSet<QString>{QStringLiteral("gone-offline"), home->id(), team->id()}));

        // "None" cannot mean every calendar: the integration goes off and says why.
        QTest::mouseClick(tab.noneButton(), Qt::LeftButton);
        QVERIFY(!rig.settings->calendarEnabled());
        QCOMPARE(rig.settings->enabledCalendarIDs(), QSet<QString>{QStringLiteral("gone-offline")});
        QVERIFY(tab.calendarOffCaption()->isVisible());
        QVERIFY(!tab.calendarDetails()->isVisible());
        screenshot(&tab, QStringLiteral("integrations-none"));
        QCOMPARE(rig.reopenedSettings()->calendarEnabled(), false);

        // Turning the integration on again hides the caption.
        QTest::mouseClick(tab.calendarSwitch(), Qt::LeftButton, {},
                          QPoint(8, tab.calendarSwitch()->height() / 2));
        QVERIFY(rig.settings->calendarEnabled());
        QVERIFY(!tab.calendarOffCaption()->isVisible());
    }

    void theLastSwitchOffActsAsNone() {
        auto store = std::make_shared<SlowFirstStore>();
        store->release();
        CalendarService calendar(store);
        SettingsRig rig(m_keychain);
        rig.settings->setCalendarEnabled(true);
        IntegrationsSettingsTab tab(SettingsDependencies{*rig.settings, rig.notifications, *rig.oauth,
                                                         calendar, rig.hotkeys, rig.audioSystem});
        tab.show();
        QTRY_VERIFY(tab.calendarRowSwitch(QStringLiteral("old")));
        // A calendar without a colour of its own (Evolution gives every calendar one): grey, and a
        // grey background while it is on.
        QFrame* row = tab.calendarRow(QStringLiteral("old"));
        QVERIFY(row->findChild<QFrame*>(QStringLiteral("colorBar"))
                    ->styleSheet()
                    .contains(QStringLiteral("rgba(128, 128, 128, 255)")));
        QVERIFY(row->styleSheet().contains(QStringLiteral("rgba(128, 128, 128, 15)")));
        // Nor a source: it is on this computer.
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("sourceName"))->text(),
                 QStringLiteral("On This Computer"));
        QTest::mouseClick(tab.calendarRowSwitch(QStringLiteral("old")), Qt::LeftButton);
        QVERIFY(!rig.settings->calendarEnabled());
        QCOMPARE(rig.settings->enabledCalendarIDs(), QSet<QString>());
        QVERIFY(tab.calendarOffCaption()->isVisible());
    }

    void onlyTheNewestLoadAppliesItsList() {
        auto store = std::make_shared<SlowFirstStore>();
        // A failed check must not leave the held load waiting, or the process would wait for it at exit.
        const auto releaseStore = qScopeGuard([store] { store->release(); });
        CalendarService calendar(store);
        SettingsRig rig(m_keychain);
        rig.settings->setCalendarEnabled(true);
        auto* tab = new IntegrationsSettingsTab(SettingsDependencies{
            *rig.settings, rig.notifications, *rig.oauth, calendar, rig.hotkeys, rig.audioSystem});
        QSignalSpy loaded(tab, &IntegrationsSettingsTab::calendarsLoaded);
        tab->show();
        QVERIFY(store->waitForCalls(1));
        QTest::mouseClick(tab->refreshCalendarsButton(), Qt::LeftButton);
        // Counted rather than waited for: the click delivers events, so the answer can already have come.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        QCOMPARE(listedIds(*tab), QSet<QString>{QStringLiteral("new")});
        store->release();
        QTest::qWait(300);
        QCOMPARE(listedIds(*tab), QSet<QString>{QStringLiteral("new")});
        QCOMPARE(loaded.count(), 1);

        // A load still running when the tab goes ends without touching it.
        auto slow = std::make_shared<SlowFirstStore>();
        const auto releaseSlow = qScopeGuard([slow] { slow->release(); });
        CalendarService slowCalendar(slow);
        auto* closing = new IntegrationsSettingsTab(SettingsDependencies{
            *rig.settings, rig.notifications, *rig.oauth, slowCalendar, rig.hotkeys, rig.audioSystem});
        closing->show();
        QVERIFY(slow->waitForCalls(1));
        delete closing;
        slow->release();
        QTest::qWait(300);
        delete tab;
    }

    void signingInTurnsTheButtonAndReloadsTheList() {
        LoopbackHttpServer tokens;
        QVERIFY(tokens.listen());
        tokens.enqueue(
            Reply::json(200, R"({"access_token":"ya29.a0","expires_in":3599,"refresh_token":"1/0gR"})"));
        SettingsRig rig(m_keychain);
        rig.oauth = loopbackSignIn(m_keychain, tokens, m_browser);
        rig.settings->setCalendarEnabled(true);
        IntegrationsSettingsTab tab(rig.dependencies());
        QSignalSpy loaded(&tab, &IntegrationsSettingsTab::calendarsLoaded);
        tab.resize(640, 900);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(tab.googleButton()->text(), QStringLiteral("Connect Google"));
        QCOMPARE(tab.googleButton()->property("tint").value<QColor>(), NuvraTheme::blue());
        std::unique_ptr<QMenu> menu(tab.makeGoogleMenu());
        QVERIFY(menu->isEmpty());

        QSignalSpy finished(&tab, &IntegrationsSettingsTab::googleSignInFinished);
        QTest::mouseClick(tab.googleButton(), Qt::LeftButton);
        QVERIFY(!tab.googleButton()->isEnabled());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(tab.googleButton()->text(), QStringLiteral("Google Connected"));
        QCOMPARE(tab.googleButton()->property("tint").value<QColor>(), NuvraTheme::green());
        QVERIFY(tab.googleButton()->isEnabled());
        QTRY_COMPARE(loaded.count(), 2);
        QCOMPARE(m_keychain->load(refreshAccount).value(), QStringLiteral("1/0gR"));
        screenshot(&tab, QStringLiteral("integrations-google-connected"));

        // Disconnecting removes both tokens and nothing else.
        menu.reset(tab.makeGoogleMenu());
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Disconnect Google"));
        menu->actions().first()->trigger();
        QTRY_COMPARE(tab.googleButton()->text(), QStringLiteral("Connect Google"));
        QCOMPARE(m_keychain->load(accessAccount).value(), QString());
        QCOMPARE(m_keychain->load(refreshAccount).value(), QString());
        QVERIFY(rig.settings->calendarEnabled());
    }

    void aFailedExchangeShowsConnectionError() {
        LoopbackHttpServer tokens;
        QVERIFY(tokens.listen());
        tokens.setDefaultReply(Reply::json(400, R"({"error":"invalid_grant"})"));
        SettingsRig rig(m_keychain);
        rig.oauth = loopbackSignIn(m_keychain, tokens, m_browser);
        rig.settings->setCalendarEnabled(true);
        IntegrationsSettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QSignalSpy finished(&tab, &IntegrationsSettingsTab::googleSignInFinished);
        QTest::mouseClick(tab.googleButton(), Qt::LeftButton);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), false);
        QPointer<QMessageBox> alert = tab.oauthAlert();
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Connection Error"));
        QCOMPARE(alert->text(), QStringLiteral("Failed to exchange authorization code for tokens."));
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QVERIFY(tab.googleButton()->isEnabled());
        QCOMPARE(tab.googleButton()->text(), QStringLiteral("Connect Google"));
        QCOMPARE(m_keychain->load(refreshAccount).value(), QString());
        alert->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!alert);
    }

    // No browser: the alert comes at once, and the consent page's address stays in the tab to copy.
    // A sign-in that waits for the browser can be cancelled, with no alert.
    void aSignInThatCannotGoOn_data() {
        QTest::addColumn<bool>("desktopOpensPages");
        QTest::newRow("no browser") << false;
        QTest::newRow("cancelled") << true;
    }
    void aSignInThatCannotGoOn() {
        QFETCH(bool, desktopOpensPages);
        SettingsRig rig(m_keychain);
        rig.oauth = unansweredSignIn(m_keychain, desktopOpensPages);
        rig.settings->setCalendarEnabled(true);
        IntegrationsSettingsTab tab(rig.dependencies());
        tab.resize(640, 900);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QSignalSpy finished(&tab, &IntegrationsSettingsTab::googleSignInFinished);
        QVERIFY(!tab.googleSignInAddress()->isVisible() && !tab.cancelSignInButton()->isVisible());
        press(tab.googleButton());
        if (desktopOpensPages) {
            QVERIFY(!tab.googleButton()->isEnabled());
            QVERIFY(tab.cancelSignInButton()->isVisible());
            QTest::qWait(200);
            QCOMPARE(finished.count(), 0);
            press(tab.cancelSignInButton());
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(tab.googleButton()->isEnabled());
        QCOMPARE(tab.googleButton()->text(), QStringLiteral("Connect Google"));
        QVERIFY(!tab.cancelSignInButton()->isVisible());
        if (desktopOpensPages) {
            QVERIFY(!tab.oauthAlert());
            QVERIFY(!tab.googleError()->isVisible());
            QVERIFY(!tab.googleSignInAddress()->isVisible());
            return;
        }
        QPointer<QMessageBox> alert = tab.oauthAlert();
        QVERIFY(alert);
        const QString alertText = alert->text();
        QCOMPARE(alertText, QStringLiteral("Nuvra could not open a web browser for the Google sign-in. Set "
                                           "a default web browser for your desktop, then connect again."));
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        press(alert->button(QMessageBox::Ok));
        QTRY_VERIFY(!alert);

        QVERIFY(tab.googleError()->isVisible());
        QCOMPARE(tab.googleError()->text(), alertText);
        QLineEdit* address = tab.googleSignInAddress();
        QVERIFY(address->isVisible());
        QVERIFY(address->isReadOnly());
        QVERIFY2(address->text().startsWith(QStringLiteral("http://127.0.0.1:9/o/oauth2/v2/auth?client_id=")),
                 qPrintable(address->text()));
        QVERIFY(address->width() <= tab.width());
        QVERIFY(selectsWhole(address));
        screenshot(&tab, QStringLiteral("integrations-google-no-browser"));
    }

    void aSignInOutlivesItsTabAndStillStoresTheTokens() {
        LoopbackHttpServer tokens;
        QVERIFY(tokens.listen());
        tokens.enqueue(
            Reply::json(200, R"({"access_token":"ya29.late","refresh_token":"1/late"})").withDelay(500));
        SettingsRig rig(m_keychain);
        rig.oauth = loopbackSignIn(m_keychain, tokens, m_browser);
        auto* tab = new IntegrationsSettingsTab(rig.dependencies());
        tab->connectGoogle();
        QVERIFY(tokens.waitForRequestCount(1, std::chrono::seconds(20)));
        delete tab;
        QTRY_VERIFY_WITH_TIMEOUT(rig.oauth->isSignedIn(), 10000);
        QCOMPARE(m_keychain->load(refreshAccount).value(), QStringLiteral("1/late"));
    }

    void theTokenFieldsReachTheKeyring() {
        SettingsRig rig(m_keychain);
        IntegrationsSettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QCOMPARE(tab.notionTokenField()->echoMode(), QLineEdit::Password);
        QCOMPARE(tab.linearTokenField()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(tab.notionTokenField(), QStringLiteral("secret_n"));
        QTest::keyClicks(tab.linearTokenField(), QStringLiteral("lin_api_1"));
        QTest::keyClicks(tab.notionPageField(), QStringLiteral("page-1"));
        QTest::keyClicks(tab.linearTeamField(), QStringLiteral("team-1"));
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_keychain->load(QStringLiteral("notionAPIToken")).value(), QStringLiteral("secret_n"));
        QCOMPARE(m_keychain->load(QStringLiteral("linearAPIToken")).value(), QStringLiteral("lin_api_1"));
        QCOMPARE(rig.reopenedSettings()->notionParentPageID(), QStringLiteral("page-1"));
        QCOMPARE(rig.reopenedSettings()->linearTeamID(), QStringLiteral("team-1"));

        tab.notionTokenField()->selectAll();
        QTest::keyClick(tab.notionTokenField(), Qt::Key_Delete);
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_keychain->load(QStringLiteral("notionAPIToken")).value(), QString());

        // The fields follow the store's tokens until the user edits them.
        SettingsRig other(m_keychain);
        IntegrationsSettingsTab fresh(other.dependencies());
        other.settings->setLinearAPIToken(QStringLiteral("lin_from_elsewhere"));
        QCOMPARE(fresh.linearTokenField()->text(), QStringLiteral("lin_from_elsewhere"));
        other.settings->waitForKeychainWrites();
    }

    void theFeedbackButtonsPostTheirMails() {
        SettingsRig rig(m_keychain);
        IntegrationsSettingsTab tab(rig.dependencies());
        QSignalSpy feedback(&rig.notifications, &AppNotifications::sendFeedbackMail);
        QSignalSpy bug(&rig.notifications, &AppNotifications::sendBugReportMail);
        QTest::mouseClick(tab.feedbackButton(), Qt::LeftButton);
        QCOMPARE(feedback.count(), 1);
        QCOMPARE(bug.count(), 0);
        QTest::mouseClick(tab.bugReportButton(), Qt::LeftButton);
        QCOMPARE(bug.count(), 1);
    }

private:
    std::shared_ptr<KeychainHelper> m_keychain = std::make_shared<SecretServiceKeychain>();
    QNetworkAccessManager m_browser;
    QString m_marker;
};

NUVRA_TEST(IntegrationsSettingsTabTest)
#include "IntegrationsSettingsTabTest.moc"
