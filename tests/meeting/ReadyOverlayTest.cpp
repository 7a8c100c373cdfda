// The ready screen: the bar that names the prepared meeting and starts or cancels it, and the legal
// reminder above the live panels.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "NamedChild.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "meeting/LegalReminderRow.h"
#include "meeting/MaterialPanel.h"
#include "meeting/ReadyOverlay.h"
#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Phase = SessionManager::Phase;

// Gives null both when no phase screen is up and when the screen shown holds no overlay. Callers
// that dereference the result directly rely on the phase being ready.
ReadyOverlay* overlayOf(const ContentView& view) {
    return test::phaseScreen(view) ? test::phaseScreen(view)->findChild<ReadyOverlay*>() : nullptr;
}

} // namespace

// Each case makes its own rig, brings the session manager to the wanted state and only then builds
// the view, so the screen opens on that state. Clicks go to the overlay's real buttons, and the
// outcome is read from the manager as well as from the widgets.
class ReadyOverlayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void titles_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("shown");
        // The title a recording gets, as against "shown", the text in the bar. The two part ways
        // when the first line is empty.
        QTest::addColumn<QString>("started");
        QTest::addColumn<bool>("titleRow");
        QTest::newRow("calendar event")
            << QStringLiteral("Meeting: Design review\nAttendees: Dana, Lee")
            << QStringLiteral("Design review") << QStringLiteral("Design review") << true;
        QTest::newRow("line without the lead")
            << QStringLiteral("Budget call\nNotes: bring figures") << QStringLiteral("Budget call")
            << QStringLiteral("Budget call") << true;
        // The context is not empty, so the bar still has a title row and falls back to "Meeting",
        // while the title for the recording stays empty.
        QTest::newRow("empty first line, more after it")
            << QStringLiteral("\nAttendees: Dana") << QStringLiteral("Meeting") << QString() << true;
        // Nothing is left after the lead, yet the title row stays visible with empty text: the row
        // depends on there being a context, not on the title having characters.
        QTest::newRow("only the lead") << QStringLiteral("Meeting: ") << QString() << QString() << true;
        QTest::newRow("no context") << QString() << QString() << QString() << false;
    }
    void titles() {
        QFETCH(QString, context);
        QFETCH(QString, shown);
        QFETCH(QString, started);
        QFETCH(bool, titleRow);
        // The static functions are tried on the bare string before any widget exists, so a failure
        // here points at reading the context and not at the bar.
        QCOMPARE(ReadyOverlay::readyOverlayStartTitle(context), started);
        if (titleRow)
            QCOMPARE(ReadyOverlay::readyOverlayTitle(context), shown);

        ContentViewRig rig;
        rig.sessionManager->prepareMeeting(context, std::nullopt);
        auto view = rig.makeView();
        view->resize(1100, 700);
        // A child's isVisible() is true only when its window is shown too, so the visibility
        // checks below need this call.
        view->show();
        ReadyOverlay* overlay = overlayOf(*view);
        QVERIFY(overlay);
        QCOMPARE(namedChild<QLabel>(*overlay, "readyTitle")->isVisible(), titleRow);
        QCOMPARE(namedChild<QLabel>(*overlay, "calendarSymbol")->isVisible(), titleRow);
        if (titleRow)
            QCOMPARE(namedChild<QLabel>(*overlay, "readyTitle")->text(), shown);

        // A context handed over while the bar shows renames it.
        rig.sessionManager->prepareMeeting(QStringLiteral("Meeting: Retro"), std::nullopt);
        // For the "no context" row this also covers the change from a hidden title to a visible
        // one.
        QVERIFY(namedChild<QLabel>(*overlay, "readyTitle")->isVisible());
        QCOMPARE(namedChild<QLabel>(*overlay, "readyTitle")->text(), QStringLiteral("Retro"));

        // A title longer than the window is cut short; the bar keeps inside the window.
        rig.sessionManager->prepareMeeting(QStringLiteral("Meeting: ") + QString(400, QLatin1Char('w')),
                                           std::nullopt);
        // U+2026 is the ellipsis. The 400 letters are far wider than the 1100 px window, so the
        // text has to be cut, and the bar's size hint has to follow the cut text and not the full
        // title.
        QVERIFY(namedChild<QLabel>(*overlay, "readyTitle")->text().endsWith(QChar(0x2026)));
        QVERIFY(overlay->sizeHint().width() < view->width());
    }

    // The reminder across the top, the live panels under it, and the bar centred 40 px above the
    // bottom edge.
    void readyScreenLayout() {
        ContentViewRig rig;
        rig.sessionManager->prepareMeeting(QStringLiteral("Meeting: Design review"), std::nullopt);
        auto view = rig.makeView();
        view->resize(1100, 700);
        view->show();
        QWidget* screen = test::phaseScreen(*view);
        auto* reminder = screen->findChild<LegalReminderRow*>();
        auto* split = screen->findChild<QSplitter*>(QStringLiteral("liveSplit"));
        ReadyOverlay* overlay = overlayOf(*view);
        QVERIFY(reminder && split && overlay);
        // Positions and sizes mean nothing until the layout has run, so the geometry checks below
        // wait for the panel to get a width.
        QTRY_VERIFY(namedChild<MaterialPanel>(*overlay, "panel")->width() > 0);

        QCOMPARE(namedChild<QLabel>(*reminder, "reminderText")->text(),
                 QStringLiteral("Reminder: Make sure all participants know this meeting is being recorded or "
                                "transcribed, as required by law in your jurisdiction."));
        QCOMPARE(reminder->geometry().top(), 0);
        QCOMPARE(reminder->width(), screen->width());
        // QRect::bottom() is top + height - 1: a reminder 40 px high at the top has bottom 39, and
        // panels that start at 40 pass.
        QVERIFY(split->mapTo(screen, QPoint()).y() >= reminder->geometry().bottom());
        QCOMPARE(reminder->layout()->contentsMargins(), QMargins(16, 8, 16, 8));
        // The sentence runs along the row and wraps only where the window is too narrow for it.
        QVERIFY(namedChild<QLabel>(*reminder, "reminderText")->width() > reminder->width() / 2);
        // heightForWidth gives the height the wrapped sentence needs at the width the label really
        // has, so a label shorter than that would cut off a line.
        QVERIFY(namedChild<QLabel>(*reminder, "reminderText")->height() >=
                namedChild<QLabel>(*reminder, "reminderText")
                    ->heightForWidth(namedChild<QLabel>(*reminder, "reminderText")->width()));

        // The panel is mapped into the coordinates of the splitter's parent, because
        // split->geometry() is given in those. The two rectangles can be compared only in the same
        // system.
        const QRect panel(
            namedChild<MaterialPanel>(*overlay, "panel")->mapTo(split->parentWidget(), QPoint()),
            namedChild<MaterialPanel>(*overlay, "panel")->size());
        const QRect stage = split->geometry();
        // Both bottoms are inclusive, so the missing pixel cancels out: a stage ending at 699 and
        // a panel ending at 659 are 40 apart.
        QCOMPARE(stage.bottom() - panel.bottom(), 40);
        // Centres are whole pixels, so an odd and an even width can differ by one even when the
        // panel is centred.
        QVERIFY(qAbs(panel.center().x() - stage.center().x()) <= 1);

        QCOMPARE(namedChild<QPushButton>(*overlay, "startButton")->text(), QStringLiteral("Start Recording"));
        QCOMPARE(namedChild<QPushButton>(*overlay, "cancelButton")->text(), QStringLiteral("Cancel"));
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QPushButton>(*overlay, "startButton")),
                 QStringLiteral("record.circle"));
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QLabel>(*overlay, "calendarSymbol")),
                 QStringLiteral("calendar"));
        const double corners = paintedCornerRadius(*namedChild<MaterialPanel>(*overlay, "panel"));
        QVERIFY2(qAbs(corners - 12.0) < 0.5, qPrintable(QString::number(corners)));
        QCOMPARE(namedChild<QPushButton>(*overlay, "startButton")->property("prominentTint").value<QColor>(),
                 NuvraTheme::accent());
    }

    void reminderOnlyWhileReady_data() { addRowForEveryPhase(); }
    void reminderOnlyWhileReady() {
        QFETCH(Phase, phase);
        ContentViewRig rig;
        SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);
        auto view = rig.makeView();
        view->resize(1100, 700);
        view->show();
        // The search covers the whole view, so a second copy left anywhere in it would fail as
        // well as a missing one.
        QTRY_COMPARE(view->findChildren<LegalReminderRow*>().size(), phase == Phase::ready ? 1 : 0);
        QTRY_COMPARE(view->findChildren<ReadyOverlay*>().size(), phase == Phase::ready ? 1 : 0);
    }

    // Back to idle without the calendar context; the end date stays for a later recording.
    void cancelGoesBackToIdle() {
        ContentViewRig rig;
        const Date end = Date::now().addingSeconds(1800);
        // A real end date, 1800 seconds ahead, is handed over so that the check for nullopt after
        // the click tests something.
        rig.sessionManager->prepareMeeting(QStringLiteral("Meeting: Standup\nAttendees: Dana"), end);
        auto view = rig.makeView();
        view->show();
        namedChild<QPushButton>(overlayOf(*view), "cancelButton")->click();
        QCOMPARE(rig.sessionManager->phase(), Phase::idle);
        QCOMPARE(rig.sessionManager->calendarContext(), QString());
        QCOMPARE(rig.sessionManager->calendarEndDate(), std::nullopt);
        // Read straight after the click with no waiting, so the change of phase and the change of
        // screen both have to happen within it.
        QCOMPARE(test::phaseScreen(*view)->objectName(), QStringLiteral("idleSplit"));
    }

    void startRecordsTheEventsTitle_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("title");
        QTest::newRow("calendar event")
            << QStringLiteral("Meeting: Design review\nAttendees: Dana") << QStringLiteral("Design review");
        // The bar shows "Meeting" for such a context, but that fallback must not end up as the
        // title of the session.
        QTest::newRow("empty first line") << QStringLiteral("\nNotes: agenda") << QString();
    }
    void startRecordsTheEventsTitle() {
        QFETCH(QString, context);
        QFETCH(QString, title);
        ContentViewRig rig;
        rig.recordOnStandIns();
        rig.giveConsent();
        rig.sessionManager->prepareMeeting(context, std::nullopt);
        auto view = rig.makeView();
        view->show();
        namedChild<QPushButton>(overlayOf(*view), "startButton")->click();
        QCOMPARE(rig.sessionManager->phase(), Phase::recording);
        QCOMPARE(rig.sessionManager->session().title, title);
        QVERIFY(rig.sessionManager->session().startTime.has_value());
        QCOMPARE(test::phaseScreen(*view)->objectName(), QStringLiteral("recordingScreen"));
        // The phase is already recording when the click returns; the set-up behind it finishes
        // later and is waited for separately.
        QVERIFY(rig.waitForRecordingSetUp());
    }

    // Without the recording consent the manager refuses: the bar stays, ready to try again.
    void startRefusedStaysReady() {
        ContentViewRig rig;
        rig.recordOnStandIns();
        rig.sessionManager->prepareMeeting(QStringLiteral("Meeting: Design review"), std::nullopt);
        auto view = rig.makeView();
        view->show();
        // A QPointer turns null when its widget is destroyed, so the check below proves that this
        // very overlay survived and was not replaced by a new one.
        QPointer<ReadyOverlay> overlay = overlayOf(*view);
        namedChild<QPushButton>(*overlay, "startButton")->click();
        // Gives queued events a turn, so that a change of phase posted by the click would show
        // before the checks.
        QCoreApplication::processEvents();
        QCOMPARE(rig.sessionManager->phase(), Phase::ready);
        QVERIFY(overlay);
        QVERIFY(overlay->isVisible());
        // The refusal has to come before any audio source is made, not after one was opened and
        // closed again.
        QVERIFY(rig.audio->sources.isEmpty());
    }
};

NUVRA_TEST(ReadyOverlayTest)
#include "ReadyOverlayTest.moc"
