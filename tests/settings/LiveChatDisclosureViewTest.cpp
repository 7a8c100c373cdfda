// The live-chat disclosure in both forms, over preferences of the test's own, and as the sheet that
// must be answered.
#include "NamedChild.h"
#include "SettingsScope.h"
#include "TestRunner.h"

#include "core/ConsentStore.h"
#include "settings/LiveChatDisclosureView.h"
#include "ui/Sheet.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Drives the live-chat disclosure view as a user would, with real clicks and key presses on a
// shown window, and checks the result on two sides: which owner callbacks fired and what reached
// the preferences. Each test builds its own settings scope, so no stored value passes from one to
// the next. The form that asks for consent and the read-only form are exercised separately, then
// both are wrapped in a sheet to compare how they react to Escape. A test that changes the default
// locale relies on the cleanup step to put it back.
bool showOnScreen(QWidget& view) {
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// Counts how often each of the view's three callbacks runs. The callbacks hold a pointer to this
// object, so it must stay in place and outlive every click on a view that was given them.
struct Calls {
    int enable = 0;
    int cancel = 0;
    int done = 0;

    LiveChatDisclosureView::Actions actions() {
        return {[this] { ++enable; }, [this] { ++cancel; }, [this] { ++done; }};
    }
};

} // namespace

class LiveChatDisclosureViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_startLocale = QLocale(); }
    // Qt Test runs this after every test function and data row, failed ones included, so the US
    // locale set for the date line cannot leak into later tests.
    void cleanup() { QLocale::setDefault(m_startLocale); }

    void enableFollowsTheBoxAndCancelWritesNothing() {
        test::SettingsScope scope;
        Calls calls;
        LiveChatDisclosureView view(QStringLiteral("OpenAI"), false, calls.actions(), scope.defaults());
        QVERIFY(showOnScreen(view));
        QVERIFY(!view.findChild<QPushButton*>(QStringLiteral("doneButton")));
        QCOMPARE(namedChild<QPushButton>(view, "enableButton")->text(), QStringLiteral("Enable Live Chat"));
        QCOMPARE(namedChild<QPushButton>(view, "cancelButton")->text(), QStringLiteral("Cancel"));
        QVERIFY(!namedChild<QPushButton>(view, "enableButton")->isEnabled());
        QVERIFY(namedChild<QPushButton>(view, "cancelButton")->isEnabled());

        // A disabled button swallows the click, so the callback must not run even when the mouse
        // lands on it.
        QTest::mouseClick(namedChild<QPushButton>(view, "enableButton"), Qt::LeftButton);
        QCOMPARE(calls.enable, 0);

        // The wrapped words tick the box as its own text would.
        auto* words = view.findChild<QLabel*>(QStringLiteral("acknowledgementLabel"));
        QCOMPARE(words->text(),
                 QStringLiteral("I understand that Live Chat sends my transcript data to my AI provider."));
        // And they are the box's label for a screen reader.
        QCOMPARE(words->buddy(), namedChild<QCheckBox>(view, "acknowledgementBox"));
        QTest::mouseClick(words, Qt::LeftButton);
        QVERIFY(namedChild<QPushButton>(view, "enableButton")->isEnabled());
        // The click on the words already ticked the box, so this one unticks it, and the button
        // has to go back to disabled.
        namedChild<QCheckBox>(view, "acknowledgementBox")->click();
        QVERIFY(!namedChild<QPushButton>(view, "enableButton")->isEnabled());

        // Taken after the box was ticked and unticked, so the comparison below isolates what the
        // Cancel click itself does to the file.
        const QByteArray before = scope.settingsFileContents();
        QTest::mouseClick(namedChild<QPushButton>(view, "cancelButton"), Qt::LeftButton);
        QCOMPARE(calls.cancel, 1);
        QCOMPARE(calls.enable + calls.done, 0);
        QCOMPARE(scope.settingsFileContents(), before);
        QVERIFY(!scope.defaults().boolean(ConsentKeys::liveChatAcknowledged));
    }

    void enableRecordsTheAcknowledgementBeforeTheOwnerRuns() {
        test::SettingsScope scope;
        UserDefaults defaults = scope.defaults();
        bool acknowledgedInside = false;
        std::optional<QDateTime> timestampInside;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        LiveChatDisclosureView::Actions actions;
        // The preferences are read inside the callback because the order is the point: a check
        // made only after the click would also pass if the view wrote them after calling the
        // owner.
        actions.onEnable = [&] {
            acknowledgedInside = defaults.boolean(ConsentKeys::liveChatAcknowledged);
            timestampInside = liveChatAcknowledgedTimestamp(defaults);
        };
        LiveChatDisclosureView view(QStringLiteral("Anthropic API"), false, actions, defaults);
        QVERIFY(showOnScreen(view));
        namedChild<QCheckBox>(view, "acknowledgementBox")->click();
        QTest::mouseClick(namedChild<QPushButton>(view, "enableButton"), Qt::LeftButton);

        QVERIFY(acknowledgedInside);
        QVERIFY(timestampInside);
        // Allows one millisecond of slack: with a start at 12:00:00.500, a stored time of
        // 12:00:00.499 still passes.
        QVERIFY(*timestampInside >= before.addMSecs(-1));
        // The callback here only reads, so this switch must have been written by the view itself.
        QVERIFY(defaults.boolean(ConsentKeys::liveChatEnabled));
    }

    void providerNameStandsInTheExplanationAsGiven_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("display name") << QStringLiteral("Ollama (Local)");
        // Shown as rich text, the tags would vanish from view and the ampersand could be taken for
        // an entity.
        QTest::newRow("markup stays text") << QStringLiteral("<b>Bold</b> & co");
    }

    void providerNameStandsInTheExplanationAsGiven() {
        QFETCH(QString, name);
        test::SettingsScope scope;
        LiveChatDisclosureView view(name, false, {}, scope.defaults());
        QLabel* explanation = namedChild<QLabel>(view, "explanationLabel");
        QCOMPARE(explanation->textFormat(), Qt::PlainText);
        // The words on both sides pin the name in place: the first row must give "AI provider
        // (Ollama (Local)) for", inner brackets included.
        QVERIFY(
            explanation->text().contains(QStringLiteral("AI provider (") + name + QStringLiteral(") for")));
        // The three bullets carry their symbols.
        QStringList symbols;
        for (const QLabel* icon : view.findChildren<QLabel*>(QStringLiteral("bulletIcon")))
            symbols << SymbolIcon::symbolOf(icon);
        QCOMPARE(symbols, (QStringList{QStringLiteral("cloud.fill"), QStringLiteral("desktopcomputer"),
                                       QStringLiteral("terminal")}));
    }

    void readOnlyFormClosesThroughDoneAndWritesNothing_data() {
        QTest::addColumn<QVariant>("storedTimestamp");
        QTest::addColumn<QString>("dateLine");
        // Noon local time, stored as UTC. In a zone 13 hours ahead that is 23:00 on December 8, so
        // the expected line holds only if the view turns the time back to local before formatting
        // it.
        const QVariant ninth = QDateTime(QDate(2026, 12, 9), QTime(12, 0)).toUTC();
        QTest::newRow("with a date") << ninth << QStringLiteral("Acknowledged on December 9, 2026");
        // An invalid variant means no timestamp gets stored, and the empty string stands for no
        // date label.
        QTest::newRow("without a date") << QVariant() << QString();
    }

    void readOnlyFormClosesThroughDoneAndWritesNothing() {
        QFETCH(QVariant, storedTimestamp);
        QFETCH(QString, dateLine);
        // Has to come before the view is built, since the expected month name and day order are
        // those of US English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        test::SettingsScope scope;
        UserDefaults defaults = scope.defaults();
        defaults.set(ConsentKeys::liveChatAcknowledged, true);
        if (storedTimestamp.isValid())
            defaults.set(ConsentKeys::liveChatAcknowledgedTimestamp, storedTimestamp);
        // Taken once the setup values are in, so any later difference comes from the view.
        const QByteArray before = scope.settingsFileContents();

        Calls calls;
        LiveChatDisclosureView view(QStringLiteral("OpenAI"), true, calls.actions(), defaults);
        QVERIFY(showOnScreen(view));
        QVERIFY(!view.findChild<QCheckBox*>(QStringLiteral("acknowledgementBox")));
        QVERIFY(!view.findChild<QPushButton*>(QStringLiteral("cancelButton")));
        QVERIFY(!view.findChild<QPushButton*>(QStringLiteral("enableButton")));
        QVERIFY(view.findChildren<QCheckBox*>().isEmpty());
        const auto* acknowledged = view.findChild<QLabel*>(QStringLiteral("acknowledgedLabel"));
        // A missing label counts as empty text, which lets both rows share one comparison.
        QCOMPARE(acknowledged ? acknowledged->text() : QString(), dateLine);

        QCOMPARE(namedChild<QPushButton>(view, "doneButton")->text(), QStringLiteral("Done"));
        QTest::mouseClick(namedChild<QPushButton>(view, "doneButton"), Qt::LeftButton);
        // "Done" is a close, never an enable: an owner that switches live chat on there stays out.
        QCOMPARE(calls.done, 1);
        QCOMPARE(calls.enable + calls.cancel, 0);
        QCOMPARE(scope.settingsFileContents(), before);
    }

    void theSheetThatMustBeAnsweredIgnoresEscape() {
        test::SettingsScope scope;
        QWidget owner;
        owner.resize(640, 520);
        QVERIFY(showOnScreen(owner));
        Calls calls;
        auto* view =
            new LiveChatDisclosureView(QStringLiteral("OpenAI"), false, calls.actions(), scope.defaults());
        // The last argument says whether the sheet may be dismissed; here it may not, so Escape
        // and the close button are both ruled out below.
        QPointer<Sheet> sheet = Sheet::around(view, &owner, false);
        QCOMPARE(sheet->objectName(), QStringLiteral("LiveChatDisclosureViewSheet"));
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);

        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());
        QVERIFY(!sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));

        // A dismissible one closes on Escape.
        auto* readOnly =
            new LiveChatDisclosureView(QStringLiteral("OpenAI"), true, calls.actions(), scope.defaults());
        QPointer<Sheet> dismissible = Sheet::around(readOnly, &owner, true);
        // Closing from code still works on a sheet that ignores Escape, and it clears the
        // window-modal sheet away before the next one opens over the same owner.
        sheet->accept();
        dismissible->open();
        QVERIFY(QTest::qWaitForWindowExposed(dismissible));
        QTest::keyClick(dismissible, Qt::Key_Escape);
        QVERIFY(!dismissible->isVisible());
        // Escape must not be passed on as Cancel or Done: closing the second sheet leaves all
        // three counters at zero.
        QCOMPARE(calls.enable + calls.cancel + calls.done, 0);
    }

private:
    QLocale m_startLocale;
};

NUVRA_TEST(LiveChatDisclosureViewTest)
#include "LiveChatDisclosureViewTest.moc"
