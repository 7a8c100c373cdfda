// The Privacy tab over preferences of the test's own: the acknowledgement lines before and after
// each acknowledgement, the read-only notices (which write nothing), the links and crash reporting.
#include "NamedChild.h"
#include "SettingsRig.h"
#include "TestRunner.h"
#include "UrlCatcher.h"

#include "core/ConsentStore.h"
#include "settings/LiveChatDisclosureView.h"
#include "settings/PrivacySettingsTab.h"
#include "settings/RecordingConsentView.h"
#include "ui/Sheet.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Gives the tab a fixed size and waits until its window is really on screen, since simulated
// clicks need laid-out widgets. False means the wait timed out, so callers wrap the call in
// QVERIFY.
bool showTab(QWidget& tab) {
    tab.resize(640, 520);
    tab.show();
    return QTest::qWaitForWindowExposed(&tab);
}

// Noon local time, held in UTC. Read back in local time it is the 9th, which the expected
// "December 9, 2026" lines depend on.
const QDateTime ninth = QDateTime(QDate(2026, 12, 9), QTime(12, 0)).toUTC();
const QString explanation = QStringLiteral(
    "When enabled, Live Chat sends your questions and meeting transcript to your AI provider.");

// The Live Chat Data section's lines as now shown.
QStringList shownLiveChatLines(const PrivacySettingsTab& tab) {
    // The labels are looked up afresh on each call and come back in child order. Comparing the
    // whole list therefore checks the number and order of the lines as well as their words.
    QStringList texts;
    for (const QLabel* label : namedChild<QWidget>(tab, "liveChatContent")->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// The read-only notice shown now, if any.
Sheet* shownSheet(const PrivacySettingsTab& tab) {
    // The search starts at the tab's window, so a sheet parented to the window rather than to the
    // tab is found too. Sheets that exist but are hidden are passed over.
    for (Sheet* sheet : tab.window()->findChildren<Sheet*>())
        if (sheet->isVisible())
            return sheet;
    return nullptr;
}

// The link buttons in their order on the tab.
QList<QPushButton*> linkButtons(const PrivacySettingsTab& tab) {
    // A button counts as a link when it carries a "url" property. An unset property reads back as
    // an invalid QVariant, so ordinary buttons drop out.
    QList<QPushButton*> links;
    for (QPushButton* button : tab.findChildren<QPushButton*>())
        if (button->property("url").isValid())
            links << button;
    return links;
}

} // namespace

// Each test builds its own SettingsRig and a tab over it, so no preference carries over from one
// test or data row to the next. The default locale is the one thing they share.
class PrivacySettingsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected date lines are in American form, so the locale is fixed before any tab formats
    // a date.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The live-chat flag and its date are separate columns because they are separate keys. The
    // last row sets the flag alone: the explanation appears, without a date line under it.
    void linesFollowTheAcknowledgements_data() {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<bool>("liveChat");
        QTest::addColumn<bool>("liveChatDate");
        QTest::addColumn<QString>("consentLine");
        QTest::addColumn<QStringList>("liveChatLines");

        const QString missing = QStringLiteral("Recording consent has not been acknowledged.");
        const QString given =
            QStringLiteral("You acknowledged Nuvra's recording consent notice on December 9, 2026.");
        const QStringList notEnabled{
            QStringLiteral("Live Chat has not been enabled. You can enable it in Settings > AI.")};
        QTest::newRow("before either") << false << false << false << missing << notEnabled;
        QTest::newRow("consent only") << true << false << false << given << notEnabled;
        QTest::newRow("both, with dates")
            << true << true << true << given
            << QStringList{explanation, QStringLiteral("You acknowledged this on December 9, 2026.")};
        QTest::newRow("live-chat flag without a date")
            << false << true << false << missing << QStringList{explanation};
    }

    void linesFollowTheAcknowledgements() {
        QFETCH(bool, consent);
        QFETCH(bool, liveChat);
        QFETCH(bool, liveChatDate);
        QFETCH(QString, consentLine);
        QFETCH(QStringList, liveChatLines);
        // The rig is declared before the tab and so destroyed after it; the tab never outlives
        // what it was given.
        SettingsRig rig;
        UserDefaults defaults = rig.settings->defaults();
        PrivacySettingsTab tab(rig.dependencies());
        QVERIFY(showTab(tab));
        // Given while the tab was out of view: read again on its next showing.
        tab.hide();
        // The fixed date is written after the consent is recorded, so it replaces whatever time
        // that call may have stored. The other way round, the line could show today's date.
        if (consent) {
            recordRecordingConsent(defaults);
            defaults.set(ConsentKeys::recordingConsentTimestamp, ninth);
        }
        if (liveChat)
            defaults.set(ConsentKeys::liveChatAcknowledged, true);
        if (liveChatDate)
            defaults.set(ConsentKeys::liveChatAcknowledgedTimestamp, ninth);
        tab.show();

        // The status line is marked as a warning exactly when consent is missing, so the property
        // must be the opposite of the consent column.
        QCOMPARE(namedChild<QLabel>(tab, "consentStatusLabel")->text(), consentLine);
        QCOMPARE(namedChild<QLabel>(tab, "consentStatusLabel")->property("isWarning").toBool(), !consent);
        QCOMPARE(shownLiveChatLines(tab), liveChatLines);
        // Without the live-chat flag the button must not exist at all; being hidden or disabled
        // would not be enough.
        QCOMPARE(tab.findChild<QPushButton*>(QStringLiteral("viewDisclosureButton")) != nullptr, liveChat);
    }

    // Opens and closes each notice through its button, then compares the settings file byte for
    // byte with its earlier contents. That catches a write to any key, not just the consent ones.
    void readOnlyNoticesWriteNothing() {
        SettingsRig rig;
        UserDefaults defaults = rig.settings->defaults();
        // Set before the tab is built, because the disclosure button exists only once Live Chat is
        // acknowledged.
        defaults.set(ConsentKeys::liveChatAcknowledged, true);
        rig.settings->setAiProvider(AIProviderType::openAI);
        PrivacySettingsTab tab(rig.dependencies());
        QVERIFY(showTab(tab));
        // Taken after the setup and the first showing, so only what the notices do can make a
        // difference.
        const QByteArray before = rig.scope.settingsFileContents();

        // The consent notice without consent: no date line, and "Done" closes it.
        QTest::mouseClick(namedChild<QPushButton>(tab, "viewConsentButton"), Qt::LeftButton);
        // QPointer becomes null when the sheet is destroyed. The QTRY_VERIFY(!sheet) checks below
        // thus wait for its deletion, running the event loop meanwhile; a sheet that was merely
        // hidden would fail them.
        QPointer<Sheet> sheet = shownSheet(tab);
        QVERIFY(sheet);
        // Dismissible: its title bar offers to close it.
        QVERIFY(sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        auto* consent = sheet->findChild<RecordingConsentView*>();
        QVERIFY(consent && !consent->findChild<QCheckBox*>(QStringLiteral("acknowledgementBox")));
        QVERIFY(!sheet->findChild<QLabel*>(QStringLiteral("acknowledgedLabel")));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::mouseClick(namedChild<QPushButton>(*consent, "mainButton"), Qt::LeftButton);
        QTRY_VERIFY(!sheet);

        // The disclosure names the provider chosen now; Escape dismisses it.
        QTest::mouseClick(namedChild<QPushButton>(tab, "viewDisclosureButton"), Qt::LeftButton);
        sheet = shownSheet(tab);
        QVERIFY(sheet);
        auto* disclosure = sheet->findChild<LiveChatDisclosureView*>();
        QVERIFY(disclosure && !disclosure->findChild<QCheckBox*>(QStringLiteral("acknowledgementBox")));
        // The provider set at the top of the test must show up in the text.
        QVERIFY(
            namedChild<QLabel>(*disclosure, "explanationLabel")->text().contains(QStringLiteral("(OpenAI)")));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!sheet);

        // And once more, closed with "Done".
        QTest::mouseClick(namedChild<QPushButton>(tab, "viewDisclosureButton"), Qt::LeftButton);
        sheet = shownSheet(tab);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::mouseClick(namedChild<QPushButton>(sheet->findChild<LiveChatDisclosureView*>(), "doneButton"),
                          Qt::LeftButton);
        QTRY_VERIFY(!sheet);

        QCOMPARE(rig.scope.settingsFileContents(), before);
        // Acknowledging Live Chat and enabling it are separate settings: the flag was set above,
        // yet viewing the disclosure must leave the feature off.
        QVERIFY(!rig.settings->liveChatEnabled());
        QVERIFY(!hasRecordingConsent(defaults));
    }

    void linksOpenTheirPages() {
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "openUrl");
        // The handler is registered for the whole process. The guard removes it on every way out,
        // including a failed check, and runs before the browser object declared above it is
        // destroyed.
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
        SettingsRig rig;
        PrivacySettingsTab tab(rig.dependencies());
        QVERIFY(showTab(tab));
        QStringList texts;
        // Texts and opened pages are gathered in the same order, so equal positions belong
        // together: the first and sixth links are both "Recording Laws Guide" and both must open
        // recordingLaws().
        for (QPushButton* link : linkButtons(tab)) {
            texts << link->text();
            QTest::mouseClick(link, Qt::LeftButton);
        }
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Recording Laws Guide"), QStringLiteral("View Privacy Policy"),
                              QStringLiteral("View Terms of Service"), QStringLiteral("Terms of Service"),
                              QStringLiteral("Privacy Policy"), QStringLiteral("Recording Laws Guide"),
                              QStringLiteral("https://www.qt.io/licensing/open-source-lgpl-obligations")}));
        // Seven clicks must give exactly seven pages; a link that opened nothing, or opened its
        // page twice, would shift or lengthen the list.
        QCOMPARE(
            browser.opened,
            (QList<QUrl>{consentURL::recordingLaws(), consentURL::privacy(), consentURL::terms(),
                         consentURL::terms(), consentURL::privacy(), consentURL::recordingLaws(),
                         QUrl(QStringLiteral("https://www.qt.io/licensing/open-source-lgpl-obligations"))}));
        QVERIFY(tab.isVisible());
        QVERIFY(!shownSheet(tab));
    }

    void crashReportingOffPersistsFalse() {
        SettingsRig rig;
        PrivacySettingsTab tab(rig.dependencies());
        QVERIFY(showTab(tab));
        QCheckBox* box = namedChild<QCheckBox>(tab, "crashReportingBox");
        // Nothing has been stored yet, so this also pins the default: crash reporting starts on.
        QVERIFY(box->isChecked());
        // The click lands near the left edge, at mid-height, because a check box stretched wider
        // than its text may ignore a click in its middle.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(!rig.settings->crashReportingEnabled());
        // An explicit false must be stored. Simply removing the key would bring back the default,
        // which is on.
        QCOMPARE(rig.settings->defaults().object("crashReportingEnabled"), QVariant(false));
        QVERIFY(!rig.reopenedSettings()->crashReportingEnabled());
        // A change made through the settings object must reach the box while the tab stays open,
        // with no new showing.
        rig.settings->setCrashReportingEnabled(true);
        QVERIFY(box->isChecked());
    }
};

NUVRA_TEST(PrivacySettingsTabTest)
#include "PrivacySettingsTabTest.moc"
