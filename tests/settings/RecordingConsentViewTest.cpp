// The recording-consent notice in both forms, over preferences of the test's own.
#include "NamedChild.h"
#include "SettingsScope.h"
#include "TestRunner.h"

#include "core/ConsentStore.h"
#include "settings/RecordingConsentView.h"
#include "ui/AtmosphericBackground.h"
#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Stands in for the browser: the desktop hands it every "https" link the view opens.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    // Kept in order of arrival with repeats, so comparing with a one-element list also proves that
    // the link was opened only once.
    QList<QUrl> opened;

public Q_SLOTS:
    // Called by name through Qt's meta-object system: it has to stay a slot taking one QUrl, and
    // its name must match the string given to setUrlHandler.
    void open(const QUrl& url) { opened.append(url); }
};

// Noon in the local time zone, so the stored moment is the 9th wherever the test runs.
QDateTime ninthOfDecember() {
    // For example, at UTC+14 this is stored as 22:00 on the 8th, and turning it back to local time
    // gives noon on the 9th again.
    return QDateTime(QDate(2026, 12, 9), QTime(12, 0)).toUTC();
}

// Buttons answer clicks only once laid out on screen, as the user meets them.
bool showOnScreen(QWidget& view) {
    view.show();
    // False if the window did not appear in time; callers check it before they click.
    return QTest::qWaitForWindowExposed(&view);
}

// Null when the view has no date line, which is the expected result in several rows below.
QLabel* dateLine(const RecordingConsentView& view) {
    return view.findChild<QLabel*>(QStringLiteral("acknowledgedLabel"));
}

} // namespace

// Each test builds the view directly over a SettingsScope of its own, passing the read-only flag,
// the owner's callback and the preferences. The callback is run by the main button in both forms.
// Scope and captured locals are declared before the view, so they outlive it.
class RecordingConsentViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_startLocale = QLocale(); }

    // Runs after each test function and each data row, even a failed one, so a locale set for one
    // row cannot reach the next.
    void cleanup() { QLocale::setDefault(m_startLocale); }

    // Walks the box through off, on, off and on again, the last time by way of its words, and
    // checks the button after each step. The count of accepted calls must stay at zero throughout,
    // since ticking the box is not yet consent.
    void acceptButtonFollowsTheBox() {
        test::SettingsScope scope;
        int accepted = 0;
        RecordingConsentView view(
            false, [&] { ++accepted; }, scope.defaults());
        QVERIFY(showOnScreen(view));

        QCheckBox* box = namedChild<QCheckBox>(view, "acknowledgementBox");
        QPushButton* accept = namedChild<QPushButton>(view, "mainButton");
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        QCOMPARE(accept->text(), QStringLiteral("I Understand \u2014 Let\u2019s Go"));
        QVERIFY(!accept->isEnabled());

        // A click on a disabled button reaches nobody and writes nothing.
        QTest::mouseClick(accept, Qt::LeftButton);
        QCOMPARE(accepted, 0);
        QVERIFY(!hasRecordingConsent(scope.defaults()));

        // Clicked twice to check both directions: the button must be disabled again when the tick
        // is taken back, not just enabled the first time.
        box->click();
        QVERIFY(accept->isEnabled());
        box->click();
        QVERIFY(!accept->isEnabled());

        // The wrapped words of the acknowledgement tick the box as its own text would.
        auto* words = view.findChild<QLabel*>(QStringLiteral("acknowledgementLabel"));
        QVERIFY(words);
        QCOMPARE(words->text(), QStringLiteral("I understand I am responsible for complying with all "
                                               "applicable recording laws and obtaining consent from "
                                               "meeting participants."));
        // The box was left unticked above, so a tick now can only come from this click on the
        // label.
        QTest::mouseClick(words, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QVERIFY(accept->isEnabled());
        QCOMPARE(accepted, 0);
    }

    // The callback copies what it finds in the preferences while it runs. Reading them only after
    // the click could not tell whether consent was written before or after the owner was called.
    void acceptRecordsConsentBeforeTheOwnerRuns() {
        test::SettingsScope scope;
        UserDefaults defaults = scope.defaults();
        const QDateTime before = QDateTime::currentDateTimeUtc();
        int accepted = 0;
        bool consentInside = false;
        std::optional<QDateTime> timestampInside;
        QVariant versionInside;
        QVariant appVersionInside;
        RecordingConsentView view(
            false,
            [&] {
                // The captures are references to locals declared above the view, and they are
                // checked once the click has returned.
                ++accepted;
                consentInside = hasRecordingConsent(defaults);
                timestampInside = recordingConsentTimestamp(defaults);
                versionInside = defaults.object(ConsentKeys::recordingConsentVersion);
                appVersionInside = defaults.object(ConsentKeys::recordingConsentAppVersion);
            },
            defaults);
        QVERIFY(showOnScreen(view));
        QVERIFY(!hasRecordingConsent(defaults));

        namedChild<QCheckBox>(view, "acknowledgementBox")->click();
        QTest::mouseClick(namedChild<QPushButton>(view, "mainButton"), Qt::LeftButton);
        const QDateTime after = QDateTime::currentDateTimeUtc();

        QCOMPARE(accepted, 1);
        QVERIFY(consentInside);
        QCOMPARE(defaults.object(ConsentKeys::recordingConsentAcknowledged), QVariant(true));
        // Compared as a number, so the integer type the preferences hand back does not matter.
        QCOMPARE(versionInside.toLongLong(), 1);
        QCOMPARE(appVersionInside.toString(), QCoreApplication::applicationVersion());
        // Without this the check above could pass for nothing: a version that was never stored
        // also reads as an empty string.
        QVERIFY(!QCoreApplication::applicationVersion().isEmpty());
        // Must come before the two comparisons, which dereference the optional.
        QVERIFY(timestampInside);
        // The stored time has to fall between the clock readings taken around the click, with one
        // millisecond of slack at each end. If the readings end in .100 and .180 of the same
        // second, anything from .099 to .181 passes.
        QVERIFY(*timestampInside >= before.addMSecs(-1));
        QVERIFY(*timestampInside <= after.addMSecs(1));
        // The view stays where it is: closing it is the owner's business.
        QVERIFY(namedChild<QCheckBox>(view, "acknowledgementBox")->isChecked());
    }

    void readOnlyFormWritesNothing_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("with a stored acknowledgement") << true;
        QTest::newRow("with nothing stored") << false;
    }

    // The row's flag is both the starting state and the expected end state: the read-only form
    // must neither add consent nor take it away.
    void readOnlyFormWritesNothing() {
        QFETCH(bool, stored);
        test::SettingsScope scope;
        UserDefaults defaults = scope.defaults();
        if (stored)
            recordRecordingConsent(defaults);
        // Read after the optional setup write, so that write does not count as a change.
        const QByteArray storedBefore = scope.settingsFileContents();

        int accepted = 0;
        RecordingConsentView view(
            true, [&] { ++accepted; }, defaults);
        QVERIFY(showOnScreen(view));
        QVERIFY(!view.findChild<QCheckBox*>(QStringLiteral("acknowledgementBox")));
        // Searches by type as well as by name, so a check box under another name would be noticed
        // too.
        QVERIFY(view.findChildren<QCheckBox*>().isEmpty());
        QVERIFY(!view.findChild<QLabel*>(QStringLiteral("acknowledgementLabel")));
        QCOMPARE(namedChild<QPushButton>(view, "mainButton")->text(), QStringLiteral("Done"));
        QVERIFY(namedChild<QPushButton>(view, "mainButton")->isEnabled());

        QTest::mouseClick(namedChild<QPushButton>(view, "mainButton"), Qt::LeftButton);
        // The owner is called in this form as well, though nothing is recorded; that is how it
        // learns that "Done" was pressed.
        QCOMPARE(accepted, 1);
        QCOMPARE(scope.settingsFileContents(), storedBefore);
        QCOMPARE(hasRecordingConsent(defaults), stored);
    }

    // An empty expected text stands for no label at all, and an invalid QVariant for no stored
    // date. The string row shows that a value must really be a date: "2026-12-09" looks like one
    // but gives no line. The last row has a valid date, yet the editable form leaves it out.
    void dateLineOnlyInTheReadOnlyFormWithADate_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QVariant>("storedTimestamp");
        QTest::addColumn<QString>("expected");

        const QVariant date = ninthOfDecember();
        QTest::newRow("read-only with a date")
            << true << date << QStringLiteral("Acknowledged on December 9, 2026");
        QTest::newRow("read-only without a date") << true << QVariant() << QString();
        QTest::newRow("read-only with a date of another type")
            << true << QVariant(QStringLiteral("2026-12-09")) << QString();
        QTest::newRow("editable with a date") << false << date << QString();
    }

    void dateLineOnlyInTheReadOnlyFormWithADate() {
        QFETCH(bool, readOnly);
        QFETCH(QVariant, storedTimestamp);
        QFETCH(QString, expected);
        // Set before the view is built, because the text is checked straight after construction.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        test::SettingsScope scope;
        UserDefaults defaults = scope.defaults();
        if (storedTimestamp.isValid())
            defaults.set(ConsentKeys::recordingConsentTimestamp, storedTimestamp);

        // The view is never shown here; its labels exist as soon as the constructor returns.
        RecordingConsentView view(
            readOnly, [] {}, defaults);
        auto* title = view.findChild<QLabel*>(QStringLiteral("titleLabel"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Before You Record"));
        QLabel* line = dateLine(view);
        if (expected.isEmpty()) {
            // The message tests the pointer again because it may be evaluated even when the check
            // passes, and then there is no label to read.
            QVERIFY2(!line, qPrintable(line ? line->text() : QString()));
        } else {
            QVERIFY(line);
            QCOMPARE(line->text(), expected);
        }
    }

    // The user's own long date, without the weekday that Qt's long format puts in front or behind.
    void dateFollowsTheUsersLocale_data() {
        // The same day is expected in each locale's own order and punctuation: no comma in British
        // English, a full stop after the day in German, the year first in Japanese.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                               << QStringLiteral("Acknowledged on 9 December 2026");
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany)
                               << QStringLiteral("Acknowledged on 9. Dezember 2026");
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France)
                               << QStringLiteral("Acknowledged on 9 d\u00e9cembre 2026");
        QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan)
                               << QStringLiteral("Acknowledged on 2026\u5e7412\u67089\u65e5");
    }

    void dateFollowsTheUsersLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QLocale::setDefault(locale);
        test::SettingsScope scope;
        UserDefaults defaults = scope.defaults();
        defaults.set(ConsentKeys::recordingConsentTimestamp, ninthOfDecember());

        RecordingConsentView view(
            true, [] {}, defaults);
        QLabel* line = dateLine(view);
        QVERIFY(line);
        QCOMPARE(line->text(), expected);
    }

    // An owner may delete the sheet right in its callback; the callback's own state must outlive that.
    void ownerMayDeleteTheViewInOnAccept_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("editable") << false;
        QTest::newRow("read-only") << true;
    }

    // The callback deletes the view, then goes on using its captures to clear the pointer and copy
    // the string. This works only if the view runs a callback that does not die with it, and
    // touches none of its own members afterwards.
    void ownerMayDeleteTheViewInOnAccept() {
        QFETCH(bool, readOnly);
        test::SettingsScope scope;
        RecordingConsentView* view = nullptr;
        const auto owned = std::make_shared<QString>(QStringLiteral("closed"));
        QString seen;
        // The pointer is captured by reference because the lambda is created before the view's
        // address is known.
        view = new RecordingConsentView(
            readOnly,
            [&view, &seen, owned] {
                delete view;
                view = nullptr;
                seen = *owned;
            },
            scope.defaults());
        QVERIFY(showOnScreen(*view));
        // Only the editable form has a box, and its button stays disabled until that box is
        // ticked.
        if (!readOnly)
            namedChild<QCheckBox>(*view, "acknowledgementBox")->click();
        QTest::mouseClick(namedChild<QPushButton>(*view, "mainButton"), Qt::LeftButton);
        // A null pointer shows that the callback ran and got past the delete; the text below shows
        // that its own captured state could still be read.
        QVERIFY(!view);
        QCOMPARE(seen, QStringLiteral("closed"));
    }

    void learnMoreOpensTheLawsPageAndKeepsTheNotice() {
        test::SettingsScope scope;
        UserDefaults defaults = scope.defaults();
        LinkCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        // Declared after the catcher, so the handler is removed before the catcher goes away, even
        // when a check fails.
        const auto unsetHandler =
            qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
        int accepted = 0;
        RecordingConsentView view(
            false, [&] { ++accepted; }, defaults);
        QVERIFY(showOnScreen(view));
        QCOMPARE(namedChild<QPushButton>(view, "learnMoreButton")->text(),
                 QStringLiteral("Learn more about recording consent laws"));

        // Ticked first, so that the checks after the click can show that following the link does
        // not reset the form.
        namedChild<QCheckBox>(view, "acknowledgementBox")->click();
        QTest::mouseClick(namedChild<QPushButton>(view, "learnMoreButton"), Qt::LeftButton);

        QCOMPARE(browser.opened, QList<QUrl>{consentURL::recordingLaws()});
        QVERIFY(namedChild<QCheckBox>(view, "acknowledgementBox")->isChecked());
        QVERIFY(namedChild<QPushButton>(view, "mainButton")->isEnabled());
        QCOMPARE(accepted, 0);
        QVERIFY(!hasRecordingConsent(defaults));
    }

    // At the smallest size the notice scrolls and the buttons stay in view below it.
    void buttonBarStaysInViewAtTheMinimumSize() {
        test::SettingsScope scope;
        RecordingConsentView view(
            false, [] {}, scope.defaults());
        // Pins the minimum itself; the layout checks below hold for this size.
        QCOMPARE(view.minimumSize(), QSize(540, 480));
        view.resize(view.minimumSize());
        QVERIFY(showOnScreen(view));

        auto* scrollArea = view.findChild<QScrollArea*>(QStringLiteral("noticeScrollArea"));
        QVERIFY(scrollArea);
        // A maximum above zero means that the notice is taller than its viewport. If everything
        // fitted, the rest would prove little about scrolling.
        QVERIFY(scrollArea->verticalScrollBar()->maximum() > 0);
        QVERIFY(!namedChild<QPushButton>(view, "mainButton")->isAncestorOf(scrollArea));
        // A button inside the scroll area would move out of view with the text, so neither button
        // may be a descendant of it.
        QVERIFY(!scrollArea->isAncestorOf(namedChild<QPushButton>(view, "mainButton")));
        QVERIFY(!scrollArea->isAncestorOf(namedChild<QPushButton>(view, "learnMoreButton")));

        // A widget's own position is relative to its parent, so the corner is mapped into the
        // view's coordinates before it is compared with the view's rectangle.
        const QRect accept(namedChild<QPushButton>(view, "mainButton")->mapTo(&view, QPoint(0, 0)),
                           namedChild<QPushButton>(view, "mainButton")->size());
        QVERIFY(view.rect().contains(accept));
        // QRect::bottom() is top + height - 1: an area starting at 0 and 400 high ends at 399, and
        // a button starting at 400 directly below it passes.
        QVERIFY(accept.top() >= scrollArea->geometry().bottom());

        // The drifting tint fills the whole page beneath the notice and the buttons.
        auto* background = view.findChild<AtmosphericBackground*>();
        QVERIFY(background);
        QCOMPARE(background->geometry(), view.rect());
        QWidget* page = scrollArea->parentWidget();
        QCOMPARE(page->parentWidget(), &view);
        // Siblings are painted in child order, later ones on top, so the background has to come
        // before the page to lie beneath it.
        QVERIFY(view.children().indexOf(background) < view.children().indexOf(page));
        // ... and shows through behind the words rather than under an opaque scroll area.
        const QRect notice(scrollArea->viewport()->mapTo(&view, QPoint(0, 0)),
                           scrollArea->viewport()->size());
        // The same rectangle is grabbed with and without the background. If anything opaque lay
        // between the tint and the words, both images would be equal.
        const QImage tinted = view.grab(notice).toImage();
        background->hide();
        const QImage plain = view.grab(notice).toImage();
        QVERIFY2(tinted != plain, "the page's tint shows behind the notice");
    }

    void drawsWithTheTheme() {
        test::SettingsScope scope;
        RecordingConsentView view(
            false, [] {}, scope.defaults());
        auto* title = view.findChild<QLabel*>(QStringLiteral("titleLabel"));
        QVERIFY(title);
        QCOMPARE(title->font(), NuvraTheme::displayFont());
        auto* shield = view.findChild<QLabel*>(QStringLiteral("shieldIcon"));
        QVERIFY(shield);
        QCOMPARE(SymbolIcon::symbolOf(shield), QStringLiteral("exclamationmark.shield.fill"));
        // Brought to 32-bit ARGB, the layout in which rgba() gives the accent, so that pixels can
        // be compared directly.
        const QImage shieldImage = shield->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts exact matches only: smoothed edges and empty corners do not count, hence a
        // threshold of one quarter. A 40 by 40 image has 1600 pixels and needs more than 400 in
        // the accent.
        int accentPixels = 0;
        for (int y = 0; y < shieldImage.height(); ++y) {
            for (int x = 0; x < shieldImage.width(); ++x)
                accentPixels += shieldImage.pixel(x, y) == NuvraTheme::accent().rgba();
        }
        QVERIFY2(accentPixels > shieldImage.width() * shieldImage.height() / 4,
                 "the shield is in the accent");
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QPushButton>(view, "learnMoreButton")),
                 QStringLiteral("arrow.up.right"));
        // The icon has to carry the symbol's name as well, apart from what symbolOf reports for
        // the button.
        QCOMPARE(namedChild<QPushButton>(view, "learnMoreButton")->icon().name(),
                 QStringLiteral("arrow.up.right"));
    }

private:
    // The default locale as it was before the first test, put back by cleanup().
    QLocale m_startLocale;
};

NUVRA_TEST(RecordingConsentViewTest)
#include "RecordingConsentViewTest.moc"
