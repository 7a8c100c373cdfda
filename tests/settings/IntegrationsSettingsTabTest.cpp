// The Integrations tab against the test session's calendar store (Evolution Data Server), its real
// keyring and a loopback Google token endpoint: the calendar list and choice, overlapping loads,
// the Google sign-in and sign-out, the export tokens and the feedback buttons.
#include "Await.h"
#include "LoopbackHttpServer.h"
#include "SettingsRig.h"
#include "TestCalendar.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "core/SecretServiceKeychain.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "settings/CalendarSection.h"
#include "settings/IntegrationsSettingsTab.h"
#include "ui/NuvraTheme.h"

#include <QAccessible>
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

// Named rather than anonymous: the test's scope guards hold it, and in a unity batch a lambda that
// holds a type of an anonymous namespace draws -Wsubobject-linkage.
namespace integrations_tab_test {

// A calendar store whose first listing waits until the test lets it go, as a slow store would.
class SlowFirstStore final : public CalendarStore {
public:
    Result<void> connect() override { return {}; }
    Result<QList<CalendarInfo>> calendars() override {
        std::unique_lock lock(m_mutex);
        // Each caller keeps its own number, because m_calls goes on rising while the first caller
        // is still waiting.
        const int call = ++m_calls;
        // Announced before the wait below, so waitForCalls can see that the first listing has
        // begun while it is still held.
        m_changed.notify_all();
        if (call == 1) {
            // The wait gives up the mutex, so a second listing can enter and finish while the
            // first is held. The predicate also lets a first call straight through when release
            // came before it.
            m_changed.wait(lock, [this] { return m_released; });
            return QList<CalendarInfo>{{QStringLiteral("old"), QStringLiteral("Old"), QString(), {}}};
        }
        // Later calls answer at once and with another id, so a test can tell from the rows which
        // load was applied.
        return QList<CalendarInfo>{
            {QStringLiteral("new"), QStringLiteral("New"), QStringLiteral("Work"), {}}};
    }
    // An empty success: the tests with this store look at the list of calendars and need no
    // events.
    Result<QList<CalendarStoreEvent>> events(Date, Date, const QStringList&) override {
        return QList<CalendarStoreEvent>();
    }

    // True once at least this many listings have begun, finished or not; false after ten seconds
    // without them.
    bool waitForCalls(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_calls >= count; });
    }
    // The flag stays set, so this may come before the first listing or be called twice, as a test
    // and its scope guard do.
    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    // One condition variable serves two waits, for a call count and for the release. That is why
    // both notifiers wake all waiters and each wait has its own predicate.
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_released = false;
};

} // namespace integrations_tab_test

using integrations_tab_test::SlowFirstStore;

namespace {

// The keyring accounts of the two Google tokens. init empties them, and the sign-in tests read
// them back to see what was stored or removed.
const QString accessAccount = QStringLiteral("google_access_token");
const QString refreshAccount = QStringLiteral("google_refresh_token");

// The tab's parts as a person finds them: by their names.
template <typename T> T* tabControl(const QWidget& tab, const QString& name) {
    // Searches the whole tree below the tab, by type as well as name. A missing part gives null,
    // and the warning puts its name in the log.
    T* control = tab.findChild<T*>(name);
    if (!control)
        qWarning("No %s in the tab", qPrintable(name));
    return control;
}

CalendarSection* calendarSectionOf(const QWidget& tab) {
    return tab.findChild<CalendarSection*>();
}

// The rows in the order shown.
QList<QFrame*> calendarRowsOf(const QWidget& tab) {
    // The rows come in the order of the object tree, which the listing test compares with the
    // order of the service.
    return tab.findChildren<QFrame*>(QStringLiteral("calendarRow"));
}

// Rows share one object name and are told apart by their calendarID property. Null until the list
// has come in, so tests can poll on it.
QFrame* calendarRowOf(const QWidget& tab, const QString& id) {
    for (QFrame* row : calendarRowsOf(tab))
        if (row->property("calendarID").toString() == id)
            return row;
    return nullptr;
}

// Null when the calendar has no row, so a test can wait for the switch without first waiting for
// the row.
QCheckBox* calendarSwitchOf(const QWidget& tab, const QString& id) {
    QFrame* row = calendarRowOf(tab, id);
    return row ? row->findChild<QCheckBox*>(QStringLiteral("calendarToggle")) : nullptr;
}

// A set, for tests that care which calendars are listed and not in what order.
QSet<QString> listedIds(const QWidget& tab) {
    QSet<QString> ids;
    for (const QFrame* row : calendarRowsOf(tab))
        ids.insert(row->property("calendarID").toString());
    return ids;
}

} // namespace

// The keyring object is shared by all the tests, so init clears the four accounts they write
// before each one. Settings, tab and any token server are local to a test.
class IntegrationsSettingsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. When it fails Qt Test runs none of them, which keeps them from
    // working on the keyring and calendars of an ordinary desktop session.
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("NUVRA_SESSION_ROOT"), "run the tests through tests/session/run");
    }

    // Runs before every test and every data row. Tokens outlive the test that stored them, so a
    // leftover refresh token could make the next test start signed in. An account with nothing in
    // it must also count as removed.
    void init() {
        for (const auto& account : {accessAccount, refreshAccount, QStringLiteral("notionAPIToken"),
                                    QStringLiteral("linearAPIToken")})
            QVERIFY(m_keychain->remove(account).hasValue());
        // A new marker each time keeps a test's calendars apart from others with the same ending,
        // such as the two named Team.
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
        // The calendars come from a real store through a load in the background, hence the long
        // limit. Both rows are awaited because the checks below use both.
        QTRY_VERIFY_WITH_TIMEOUT(calendarRowOf(tab, team->id()) && calendarRowOf(tab, plain->id()), 20000);

        QFrame* row = calendarRowOf(tab, team->id());
        // The title is expected to be the row's first label; the source name is found by its own
        // object name.
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        QCOMPARE(labels.first()->text(), m_marker + QStringLiteral(" Team"));
        // Calendar titles come from outside, so markup in one must be shown as it is written.
        QCOMPARE(labels.first()->textFormat(), Qt::PlainText);
        const auto* source = row->findChild<QLabel*>(QStringLiteral("sourceName"));
        // Only its presence is checked, since the wording is up to the calendar store.
        QVERIFY(!source->text().isEmpty());
        // The colour given above, #3366cc, in decimal: 33 is 51, 66 is 102 and cc is 204, with
        // full opacity.
        QVERIFY(row->findChild<QFrame*>(QStringLiteral("colorBar"))
                    ->styleSheet()
                    .contains(QStringLiteral("rgba(51, 102, 204, 255)")));
        // Every calendar is on while nothing is chosen.
        QVERIFY(calendarSwitchOf(tab, team->id())->isChecked());
        QVERIFY(calendarSwitchOf(tab, plain->id())->isChecked());
        // Shown in the service's order, by source.
        const QList<CalendarInfo> listed = awaitTask(rig.calendar.calendars());
        // Calendars with equal source names pass in either order, as neither is less than the
        // other.
        QVERIFY(std::is_sorted(listed.cbegin(), listed.cend(),
                               [](const auto& a, const auto& b) { return a.sourceName < b.sourceName; }));
        QStringList shownOrder;
        for (const QFrame* shown : calendarRowsOf(tab))
            shownOrder.append(shown->property("calendarID").toString());
        QStringList listedOrder;
        for (const CalendarInfo& calendar : listed)
            listedOrder.append(calendar.id);
        // Compared id by id, so calendars of the same source must also stand in the order the
        // service gives them.
        QCOMPARE(shownOrder, listedOrder);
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
        QTRY_VERIFY_WITH_TIMEOUT(calendarRowOf(tab, team->id()) && calendarRowOf(tab, home->id()), 20000);
        // The store may hold other calendars than the two made here, so the expected sets are
        // built from what is listed.
        const QSet<QString> all = listedIds(tab);

        // Switching one off stores all the others.
        QTest::mouseClick(calendarSwitchOf(tab, team->id()), Qt::LeftButton);
        // With nothing chosen every calendar is on, so the first switch turned off has to write
        // out all the others by id. The set is copied because subtract changes it in place.
        QCOMPARE(rig.settings->enabledCalendarIDs(), QSet<QString>(all).subtract({team->id()}));
        QTest::mouseClick(tabControl<QPushButton>(tab, QStringLiteral("selectAllButton")), Qt::LeftButton);
        // Stored as the full list of ids and not as an empty choice, though an empty one would
        // show every switch on as well.
        QCOMPARE(rig.settings->enabledCalendarIDs(), all);

        // A calendar missing from the list keeps its place in the choice.
        rig.settings->setEnabledCalendarIDs({QStringLiteral("gone-offline"), home->id()});
        // The switches follow a change made in the store, with no reload in between.
        QVERIFY(!calendarSwitchOf(tab, team->id())->isChecked());
        QVERIFY(calendarSwitchOf(tab, home->id())->isChecked());
        QTest::mouseClick(calendarSwitchOf(tab, team->id()), Qt::LeftButton);
        // The id without a row stays when a shown switch is clicked: gone-offline and home were
        // chosen, and team joins them.
        QCOMPARE(rig.settings->enabledCalendarIDs(),
                 (QSet<QString>{QStringLiteral("gone-offline"), home->id(), team->id()}));

        // "None" cannot mean every calendar: the integration goes off and says why.
        QTest::mouseClick(tabControl<QPushButton>(tab, QStringLiteral("noneButton")), Qt::LeftButton);
        QVERIFY(!rig.settings->calendarEnabled());
        // None takes out the ids that have a row, home and team here, and leaves the one that is
        // not listed.
        QCOMPARE(rig.settings->enabledCalendarIDs(), QSet<QString>{QStringLiteral("gone-offline")});
        QVERIFY(tabControl<QLabel>(tab, QStringLiteral("calendarOffCaption"))->isVisible());
        QVERIFY(!tabControl<QWidget>(tab, QStringLiteral("calendarDetails"))->isVisible());
        screenshot(&tab, QStringLiteral("integrations-none"));
        // The switch-off must have been written to the file, not just held in memory.
        QCOMPARE(rig.reopenedSettings()->calendarEnabled(), false);

        // Turning the integration on again hides the caption.
        QTest::mouseClick(
            tabControl<QCheckBox>(tab, QStringLiteral("calendarSwitch")), Qt::LeftButton, {},
            QPoint(8, tabControl<QCheckBox>(tab, QStringLiteral("calendarSwitch"))->height() / 2));
        // The click was aimed 8 pixels from the left edge because a check box answers on its
        // indicator and label, and the middle of a wide one can lie beyond both.
        QVERIFY(rig.settings->calendarEnabled());
        QVERIFY(!tabControl<QLabel>(tab, QStringLiteral("calendarOffCaption"))->isVisible());
    }

    // A list of one calendar makes its switch the last one on. Turning it off would leave an empty
    // choice, which means every calendar, so the integration goes off instead.
    void theLastSwitchOffActsAsNone() {
        auto store = std::make_shared<SlowFirstStore>();
        // Released before the tab asks, so the first listing returns its single calendar without
        // waiting.
        store->release();
        CalendarService calendar(store);
        SettingsRig rig(m_keychain);
        rig.settings->setCalendarEnabled(true);
        // Put together by hand so that the tab gets this test's calendar service; the other parts
        // are the rig's.
        IntegrationsSettingsTab tab(SettingsDependencies{*rig.settings, rig.notifications, *rig.oauth,
                                                         calendar, rig.hotkeys, rig.audioSystem});
        tab.show();
        QTRY_VERIFY(calendarSwitchOf(tab, QStringLiteral("old")));
        // A calendar without a colour of its own (Evolution gives every calendar one): grey, and a
        // grey background while it is on.
        QFrame* row = calendarRowOf(tab, QStringLiteral("old"));
        QVERIFY(row->findChild<QFrame*>(QStringLiteral("colorBar"))
                    ->styleSheet()
                    .contains(QStringLiteral("rgba(128, 128, 128, 255)")));
        QVERIFY(row->styleSheet().contains(QStringLiteral("rgba(128, 128, 128, 15)")));
        // Nor a source: it is on this computer.
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("sourceName"))->text(),
                 QStringLiteral("On This Computer"));
        QTest::mouseClick(calendarSwitchOf(tab, QStringLiteral("old")), Qt::LeftButton);
        QVERIFY(!rig.settings->calendarEnabled());
        // The empty choice does no harm to the meaning here, because the integration itself is
        // off.
        QCOMPARE(rig.settings->enabledCalendarIDs(), QSet<QString>());
        QVERIFY(tabControl<QLabel>(tab, QStringLiteral("calendarOffCaption"))->isVisible());
    }

    // Two loads overlap: the first is held in the store while a refresh starts the second. The
    // list must come from the second, and the first must change nothing when it ends at last.
    void onlyTheNewestLoadAppliesItsList() {
        auto store = std::make_shared<SlowFirstStore>();
        // A failed check must not leave the held load waiting, or the process would wait for it at exit.
        const auto releaseStore = qScopeGuard([store] { store->release(); });
        CalendarService calendar(store);
        SettingsRig rig(m_keychain);
        rig.settings->setCalendarEnabled(true);
        // Made on the heap so that the test decides when it goes; the second tab below has to be
        // deleted in the middle of a load.
        auto* tab = new IntegrationsSettingsTab(SettingsDependencies{
            *rig.settings, rig.notifications, *rig.oauth, calendar, rig.hotkeys, rig.audioSystem});
        // Connected before the tab is shown, so that an early load is counted too.
        QSignalSpy loaded(calendarSectionOf(*tab), &CalendarSection::calendarsLoaded);
        tab->show();
        // The first listing must be inside the store before the refresh is clicked. Otherwise the
        // refresh could become call 1 and be the one that is held.
        QVERIFY(store->waitForCalls(1));
        QTest::mouseClick(tabControl<QPushButton>(*tab, QStringLiteral("refreshCalendarsButton")),
                          Qt::LeftButton);
        // Counted rather than waited for: the click delivers events, so the answer can already have come.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        QCOMPARE(listedIds(*tab), QSet<QString>{QStringLiteral("new")});
        store->release();
        // The first load's late answer has come in, and changed nothing.
        QVERIFY(test::backgroundWorkDone());
        QCOMPARE(listedIds(*tab), QSet<QString>{QStringLiteral("new")});
        // The overtaken load does not announce itself either, so the count stays at the one from
        // the refresh.
        QCOMPARE(loaded.count(), 1);

        // A load still running when the tab goes ends without touching it.
        auto slow = std::make_shared<SlowFirstStore>();
        const auto releaseSlow = qScopeGuard([slow] { slow->release(); });
        CalendarService slowCalendar(slow);
        auto* closing = new IntegrationsSettingsTab(SettingsDependencies{
            *rig.settings, rig.notifications, *rig.oauth, slowCalendar, rig.hotkeys, rig.audioSystem});
        closing->show();
        QVERIFY(slow->waitForCalls(1));
        // Deleted while its listing is still held, and released afterwards, so the answer is
        // certain to come when the tab is gone.
        delete closing;
        slow->release();
        QVERIFY(test::backgroundWorkDone());
        // Deleted by hand before the function ends, because the rig and the calendar service it
        // was given are destroyed there.
        delete tab;
    }

    // Goes through the whole round: signed out, signing in, signed in with the list loaded again,
    // and signed out once more. At each stage the button and the keyring are checked against each
    // other.
    void signingInTurnsTheButtonAndReloadsTheList() {
        LoopbackHttpServer tokens;
        QVERIFY(tokens.listen());
        // A single reply is queued for the exchange of the code. Its refresh token is looked for
        // in the keyring below.
        tokens.enqueue(
            Reply::json(200, R"({"access_token":"ya29.a0","expires_in":3599,"refresh_token":"1/0gR"})"));
        SettingsRig rig(m_keychain);
        // Put in place before the tab is built, so that the tab signs in through the loopback
        // server.
        rig.oauth = loopbackSignIn(m_keychain, tokens, m_browser);
        rig.settings->setCalendarEnabled(true);
        IntegrationsSettingsTab tab(rig.dependencies());
        QSignalSpy loaded(calendarSectionOf(tab), &CalendarSection::calendarsLoaded);
        tab.resize(640, 900);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // The first load is finished before the sign-in begins, so a count of 2 later can be put
        // down to the sign-in.
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->text(),
                 QStringLiteral("Connect Google"));
        QCOMPARE(
            tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->property("tint").value<QColor>(),
            NuvraTheme::blue());
        // The caller owns the menu. It is empty while signed out, as there is nothing to
        // disconnect.
        std::unique_ptr<QMenu> menu(calendarSectionOf(tab)->makeGoogleMenu());
        QVERIFY(menu->isEmpty());

        QSignalSpy finished(calendarSectionOf(tab), &CalendarSection::googleSignInFinished);
        QTest::mouseClick(tabControl<QPushButton>(tab, QStringLiteral("googleButton")), Qt::LeftButton);
        // The button is off while the sign-in runs, which keeps a second click from starting
        // another.
        QVERIFY(!tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->isEnabled());
        QVERIFY(finished.wait(20000));
        // The signal's first argument tells whether the sign-in succeeded.
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->text(),
                 QStringLiteral("Google Connected"));
        QCOMPARE(
            tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->property("tint").value<QColor>(),
            NuvraTheme::green());
        QVERIFY(tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->isEnabled());
        // The reload runs in the background and may end after the sign-in is announced, so its
        // count is polled.
        QTRY_COMPARE(loaded.count(), 2);
        QCOMPARE(m_keychain->load(refreshAccount).value(), QStringLiteral("1/0gR"));
        screenshot(&tab, QStringLiteral("integrations-google-connected"));

        // Disconnecting removes both tokens and nothing else.
        menu.reset(calendarSectionOf(tab)->makeGoogleMenu());
        // The menu was made again after the sign-in, since its entries depend on the state at the
        // time it is made.
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Disconnect Google"));
        menu->actions().first()->trigger();
        // The button's text is polled because the disconnect need not be complete when trigger
        // returns.
        QTRY_COMPARE(tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->text(),
                     QStringLiteral("Connect Google"));
        // An account that has been removed loads as an empty string and not as an error.
        QCOMPARE(m_keychain->load(accessAccount).value(), QString());
        QCOMPARE(m_keychain->load(refreshAccount).value(), QString());
        QVERIFY(rig.settings->calendarEnabled());
    }

    // The token endpoint refuses the code. The tab must say so, store nothing and be ready for
    // another try.
    void aFailedExchangeShowsConnectionError() {
        LoopbackHttpServer tokens;
        QVERIFY(tokens.listen());
        // A default reply and not a queued one, so a repeated request would be refused in the same
        // way.
        tokens.setDefaultReply(Reply::json(400, R"({"error":"invalid_grant"})"));
        SettingsRig rig(m_keychain);
        rig.oauth = loopbackSignIn(m_keychain, tokens, m_browser);
        rig.settings->setCalendarEnabled(true);
        IntegrationsSettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QSignalSpy finished(calendarSectionOf(tab), &CalendarSection::googleSignInFinished);
        QTest::mouseClick(tabControl<QPushButton>(tab, QStringLiteral("googleButton")), Qt::LeftButton);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), false);
        // The guarded pointer becomes null when the alert is deleted, which the last check of this
        // test waits for.
        QPointer<QMessageBox> alert = tab.findChild<QMessageBox*>(QStringLiteral("oauthErrorAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Connection Error"));
        // A fixed sentence of the application; the server's error code is not part of it.
        QCOMPARE(alert->text(), QStringLiteral("Failed to exchange authorization code for tokens."));
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QVERIFY(tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->isEnabled());
        QCOMPARE(tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->text(),
                 QStringLiteral("Connect Google"));
        QCOMPARE(m_keychain->load(refreshAccount).value(), QString());
        alert->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!alert);
    }

    // No browser: the alert comes at once, and the consent page's address stays in the tab to copy,
    // without the alert's sentence repeated over it.
    // A sign-in that waits for the browser can be cancelled, with no alert.
    void aSignInThatCannotGoOn_data() {
        // False is a desktop that cannot open the page, true one that opens it but from which no
        // answer comes back.
        QTest::addColumn<bool>("desktopOpensPages");
        QTest::newRow("no browser") << false;
        QTest::newRow("cancelled") << true;
    }
    // Both rows must end in one finished signal with false and a button ready for use. They part
    // over what stays on screen: nothing after a cancel, the alert and then the address when no
    // browser opens.
    void aSignInThatCannotGoOn() {
        QFETCH(bool, desktopOpensPages);
        SettingsRig rig(m_keychain);
        rig.oauth = unansweredSignIn(m_keychain, desktopOpensPages);
        rig.settings->setCalendarEnabled(true);
        IntegrationsSettingsTab tab(rig.dependencies());
        tab.resize(640, 900);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QSignalSpy finished(calendarSectionOf(tab), &CalendarSection::googleSignInFinished);
        // Neither the address nor the cancel button shows before a sign-in, so finding them later
        // is due to the press.
        QVERIFY(!tabControl<QLineEdit>(tab, QStringLiteral("googleSignInAddress"))->isVisible() &&
                !tabControl<QPushButton>(tab, QStringLiteral("cancelGoogleSignInButton"))->isVisible());
        press(tabControl<QPushButton>(tab, QStringLiteral("googleButton")));
        if (desktopOpensPages) {
            QVERIFY(!tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->isEnabled());
            QVERIFY(tabControl<QPushButton>(tab, QStringLiteral("cancelGoogleSignInButton"))->isVisible());
            // The sign-in must still be waiting after 300 milliseconds, so that the cancel is what
            // ends it.
            QVERIFY(test::holdsFor(300, [&] { return finished.isEmpty(); }));
            press(tabControl<QPushButton>(tab, QStringLiteral("cancelGoogleSignInButton")));
        }
        // Counted and not waited for, because the signal can already have come while the press was
        // being handled.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->isEnabled());
        QCOMPARE(tabControl<QPushButton>(tab, QStringLiteral("googleButton"))->text(),
                 QStringLiteral("Connect Google"));
        QVERIFY(!tabControl<QPushButton>(tab, QStringLiteral("cancelGoogleSignInButton"))->isVisible());
        if (desktopOpensPages) {
            QVERIFY(!tab.findChild<QMessageBox*>(QStringLiteral("oauthErrorAlert")));
            QVERIFY(!tabControl<QLabel>(tab, QStringLiteral("googleError"))->isVisible());
            QVERIFY(!tabControl<QLineEdit>(tab, QStringLiteral("googleSignInAddress"))->isVisible());
            // What follows concerns the alert and the address, which the cancelled row does not
            // have.
            return;
        }
        QPointer<QMessageBox> alert = tab.findChild<QMessageBox*>(QStringLiteral("oauthErrorAlert"));
        QVERIFY(alert);
        // Copied now, since the alert is gone after OK.
        const QString alertText = alert->text();
        QCOMPARE(alertText, QStringLiteral("Nuvra could not open a web browser for the Google sign-in. Set "
                                           "a default web browser for your desktop, then connect again."));
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        press(alert->button(QMessageBox::Ok));
        QTRY_VERIFY(!alert);

        // Told once, in the alert: not again beside the address.
        QVERIFY(!tabControl<QLabel>(tab, QStringLiteral("googleError"))->isVisible());
        QLineEdit* address = tabControl<QLineEdit>(tab, QStringLiteral("googleSignInAddress"));
        QVERIFY(address->isVisible());
        // The address can be selected and copied but not changed.
        QVERIFY(address->isReadOnly());
        // Only the beginning is compared; the values in the query are left open.
        QVERIFY2(address->text().startsWith(QStringLiteral("http://127.0.0.1:9/o/oauth2/v2/auth?client_id=")),
                 qPrintable(address->text()));
        // The address is long and must not push the field out beyond the tab.
        QVERIFY(address->width() <= tab.width());
        QVERIFY(selectsWhole(address));
        screenshot(&tab, QStringLiteral("integrations-google-no-browser"));
    }

    // The tab is deleted between the token request and its delayed reply. The exchange belongs to
    // the sign-in service, which the rig keeps, so the tokens must still arrive in the keyring.
    void aSignInOutlivesItsTabAndStillStoresTheTokens() {
        LoopbackHttpServer tokens;
        QVERIFY(tokens.listen());
        // The half second of delay leaves time to delete the tab before the reply is sent.
        tokens.enqueue(
            Reply::json(200, R"({"access_token":"ya29.late","refresh_token":"1/late"})").withDelay(500));
        SettingsRig rig(m_keychain);
        rig.oauth = loopbackSignIn(m_keychain, tokens, m_browser);
        auto* tab = new IntegrationsSettingsTab(rig.dependencies());
        // Called directly, as the tab is not shown in this test.
        calendarSectionOf(*tab)->connectGoogle();
        // The request has reached the server, so the browser's part is over and just the reply is
        // outstanding.
        QVERIFY(tokens.waitForRequestCount(1, std::chrono::seconds(20)));
        delete tab;
        QTRY_VERIFY_WITH_TIMEOUT(rig.oauth->isSignedIn(), 10000);
        QCOMPARE(m_keychain->load(refreshAccount).value(), QStringLiteral("1/late"));
    }

    // Tokens typed into the fields go to the keyring, while the page and team ids go to the
    // settings file. Each is read back from its own place.
    void theTokenFieldsReachTheKeyring() {
        SettingsRig rig(m_keychain);
        IntegrationsSettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // Both token fields hide what is typed.
        QCOMPARE(tabControl<QLineEdit>(tab, QStringLiteral("notionTokenField"))->echoMode(),
                 QLineEdit::Password);
        QCOMPARE(tabControl<QLineEdit>(tab, QStringLiteral("linearTokenField"))->echoMode(),
                 QLineEdit::Password);
        QTest::keyClicks(tabControl<QLineEdit>(tab, QStringLiteral("notionTokenField")),
                         QStringLiteral("secret_n"));
        QTest::keyClicks(tabControl<QLineEdit>(tab, QStringLiteral("linearTokenField")),
                         QStringLiteral("lin_api_1"));
        QTest::keyClicks(tabControl<QLineEdit>(tab, QStringLiteral("notionPageField")),
                         QStringLiteral("page-1"));
        QTest::keyClicks(tabControl<QLineEdit>(tab, QStringLiteral("linearTeamField")),
                         QStringLiteral("team-1"));
        // Keyring writes are finished in the background, so they are awaited before the keyring is
        // read directly. The value found must be the complete text and not one from halfway
        // through the typing.
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_keychain->load(QStringLiteral("notionAPIToken")).value(), QStringLiteral("secret_n"));
        QCOMPARE(m_keychain->load(QStringLiteral("linearAPIToken")).value(), QStringLiteral("lin_api_1"));
        QCOMPARE(rig.reopenedSettings()->notionParentPageID(), QStringLiteral("page-1"));
        QCOMPARE(rig.reopenedSettings()->linearTeamID(), QStringLiteral("team-1"));

        tabControl<QLineEdit>(tab, QStringLiteral("notionTokenField"))->selectAll();
        QTest::keyClick(tabControl<QLineEdit>(tab, QStringLiteral("notionTokenField")), Qt::Key_Delete);
        rig.settings->waitForKeychainWrites();
        // An emptied field must take the token out of the keyring; otherwise the old one would
        // come back on the next run.
        QCOMPARE(m_keychain->load(QStringLiteral("notionAPIToken")).value(), QString());

        // The fields follow the store's tokens until the user edits them.
        SettingsRig other(m_keychain);
        IntegrationsSettingsTab fresh(other.dependencies());
        // Set after the tab was built, so the field can show it only by following the store.
        other.settings->setLinearAPIToken(QStringLiteral("lin_from_elsewhere"));
        QCOMPARE(tabControl<QLineEdit>(fresh, QStringLiteral("linearTokenField"))->text(),
                 QStringLiteral("lin_from_elsewhere"));
        // Without this the write could still be under way when the next test's init clears the
        // accounts.
        other.settings->waitForKeychainWrites();
    }

    // Each field names its label as its buddy, so a screen reader announces the field by it.
    void eachFieldIsTiedToItsLabel_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::newRow("Notion token") << QStringLiteral("notionTokenField") << QStringLiteral("API Token");
        QTest::newRow("Notion page") << QStringLiteral("notionPageField") << QStringLiteral("Parent Page ID");
        QTest::newRow("Linear token") << QStringLiteral("linearTokenField") << QStringLiteral("API Token");
        QTest::newRow("Linear team") << QStringLiteral("linearTeamField") << QStringLiteral("Team ID");
    }
    void eachFieldIsTiedToItsLabel() {
        QFETCH(QString, field);
        QFETCH(QString, label);
        SettingsRig rig(m_keychain);
        IntegrationsSettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto* edit = tabControl<QLineEdit>(tab, field);
        QVERIFY(edit);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(accessible);
        QStringList names;
        // Qt reports a label's buddy as a relation of the field, paired here with the label's own
        // accessible interface.
        for (const auto& [labelling, relation] : accessible->relations(QAccessible::Label))
            names.append(labelling->text(QAccessible::Name));
        // The lists must be equal, so a field with no label fails, and so does one with two.
        QCOMPARE(names, QStringList{label});
    }

    // The buttons post signals on the shared notifications object, and the test listens there, so
    // no mail program is involved.
    void theFeedbackButtonsPostTheirMails() {
        SettingsRig rig(m_keychain);
        IntegrationsSettingsTab tab(rig.dependencies());
        QSignalSpy feedback(&rig.notifications, &AppNotifications::sendFeedbackMail);
        QSignalSpy bug(&rig.notifications, &AppNotifications::sendBugReportMail);
        QTest::mouseClick(tabControl<QPushButton>(tab, QStringLiteral("feedbackButton")), Qt::LeftButton);
        QCOMPARE(feedback.count(), 1);
        // Each button must post its own signal and not the other's.
        QCOMPARE(bug.count(), 0);
        QTest::mouseClick(tabControl<QPushButton>(tab, QStringLiteral("bugReportButton")), Qt::LeftButton);
        QCOMPARE(bug.count(), 1);
    }

private:
    // One object for all the tests, shared with the rigs and sign-in services they build. The
    // tests also read it directly, to check what was stored apart from the settings object.
    std::shared_ptr<KeychainHelper> m_keychain = std::make_shared<SecretServiceKeychain>();
    // Passed to the loopback sign-ins as the browser. As a member it outlives the sign-in service
    // that each test makes locally.
    QNetworkAccessManager m_browser;
    // Set anew by init, so it differs from one test to the next.
    QString m_marker;
};

NUVRA_TEST(IntegrationsSettingsTabTest)
#include "IntegrationsSettingsTabTest.moc"
