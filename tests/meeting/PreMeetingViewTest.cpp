// The idle screen's form without a calendar: the rows and their looks, the settings it binds, the
// vault warning, and a start refused for a missing permission.
#include "ContentViewRig.h"
#include "IdleScreenParts.h"
#include "RecordingTestKit.h"
#include "TestRunner.h"

#include "meeting/AudioDropHighlight.h"
#include "meeting/PreMeetingView.h"
#include "meeting/TemplateButton.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

// Finds a button by the exact text it shows and returns null if there is none. The test compares
// the alert's full list of labels before it presses one, so a wrong label fails there with a
// readable message.
QAbstractButton* buttonOf(QMessageBox* alert, const QString& text) {
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// A missing label gives a text such as "<missing headerTitle>" in place of a null pointer, so the
// comparison fails and names the label where the test would otherwise crash.
QString labelText(const QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// The PATH of the test, given back when the scope ends.
class PathScope {
public:
    // The old value is taken in the initializer list, which runs before the body overwrites the
    // variable.
    explicit PathScope(const QString& path)
        : m_saved(qgetenv("PATH")) {
        qputenv("PATH", path.toLocal8Bit());
    }
    // Restoring in the destructor also covers a failed check, since QVERIFY and QCOMPARE leave the
    // test early with a return. A PATH that was not set comes back as an empty one.
    ~PathScope() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

// The tests build the view directly over the manager, settings and upcoming meetings of a rig,
// with no main window around it. Each test function makes its own rig, and most checks after a
// click or a changed setting follow at once; those that wait are for animations, alerts and the
// settings program.
class PreMeetingViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFormInItsOrder() {
        ContentViewRig rig;
        PreMeetingView view(*rig.sessionManager, *rig.settings, *rig.upcomingMeetings);
        view.resize(850, 760);
        view.show();

        QCOMPARE(labelText(&view, "headerTitle"), QStringLiteral("Nuvra Notes"));
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("headerTitle"))->font().letterSpacing(), 1.0);
        QCOMPARE(labelText(&view, "headerSubtitle"),
                 QStringLiteral("Real-time transcription with AI-powered suggestions"));
        auto* icon = view.findChild<QLabel*>(QStringLiteral("appIcon"));
        QVERIFY(icon && !icon->pixmap().isNull());
        QCOMPARE(icon->size(), QSize(96, 96));
        QCOMPARE(icon->accessibleName(), QStringLiteral("Nuvra app icon"));

        // The buttons come in the order of the screen, and the other tests rely on it: index 0 is
        // the call, index 1 the memo.
        const QList<QAbstractButton*> modes = idle::captureModeButtons(&view);
        QCOMPARE(modes.size(), 2);
        QCOMPARE(modes.at(0)->text(), QStringLiteral("Call"));
        QCOMPARE(SymbolIcon::symbolOf(modes.at(0)), QStringLiteral("phone.fill"));
        QCOMPARE(modes.at(1)->text(), QStringLiteral("Memo"));
        QCOMPARE(SymbolIcon::symbolOf(modes.at(1)), QStringLiteral("mic.fill"));
        QCOMPARE(modes.at(0)->parentWidget()->width(), 200);
        QCOMPARE(modes.at(0)->parentWidget()->accessibleName(), QStringLiteral("Mode"));

        // Name and symbol of each tile in the order shown. The positions matter beyond this test:
        // modeAndTemplateAreSettings picks Standup as 2 and Interview as 4.
        const QList<std::tuple<QString, QString>> templates{
            {QStringLiteral("General"), QStringLiteral("person.3.fill")},
            {QStringLiteral("1:1"), QStringLiteral("person.2.fill")},
            {QStringLiteral("Standup"), QStringLiteral("list.bullet.clipboard.fill")},
            {QStringLiteral("Brainstorm"), QStringLiteral("lightbulb.fill")},
            {QStringLiteral("Interview"), QStringLiteral("person.text.rectangle.fill")},
            {QStringLiteral("Training"), QStringLiteral("graduationcap.fill")},
        };
        const QList<TemplateButton*> tiles = idle::templateButtons(&view);
        // Compared before the loop, so a tile too many ends the test here and the loop does not
        // read past the end of the expected list.
        QCOMPARE(tiles.size(), templates.size());
        for (int index = 0; index < tiles.size(); ++index) {
            const auto& [name, symbol] = templates.at(index);
            QCOMPARE(tiles.at(index)->text(), name);
            QCOMPARE(tiles.at(index)->accessibleName(), name + QStringLiteral(" meeting template"));
            QCOMPARE(SymbolIcon::symbolOf(tiles.at(index)), symbol);
            QVERIFY2(SymbolIcon::hasBundledDrawing(symbol), qPrintable(symbol));
            // Only the first tile, General, is selected while nothing has been chosen.
            QCOMPARE(tiles.at(index)->isSelected(), index == 0);
        }
        // 72 × 56 tiles, 10 apart.
        QCOMPARE(tiles.at(1)->geometry().left() + TemplateButton::shadowMargin -
                     (tiles.at(0)->geometry().right() + 1 - TemplateButton::shadowMargin),
                 10);

        QCOMPARE(idle::startButton(&view)->text(), QStringLiteral("Start Recording"));
        QCOMPARE(SymbolIcon::symbolOf(idle::startButton(&view)), QStringLiteral("record.circle"));
        QVERIFY(idle::startButton(&view)->isEnabled());
        QCOMPARE(idle::titleField(&view)->placeholderText(), QStringLiteral("Meeting title (optional)"));
        QCOMPARE(idle::titleField(&view)->width(), 280);
        QCOMPARE(idle::titleField(&view)->alignment(), Qt::Alignment(Qt::AlignCenter));
        // No calendar, so nothing to prepare.
        QVERIFY(!idle::prepareButton(&view)->isVisible());
        // The highlight belongs to a drag over the view and stays hidden until one enters.
        QVERIFY(!idle::dropHighlight(&view)->isVisible());

        // Top to bottom in the form's order: mode, templates, warning, start, title.
        QVERIFY(idle::vaultWarning(&view)->isVisible());
        // The widgets sit in different parents, so their own y values cannot be compared. Mapped
        // to the view they share one origin.
        const auto top = [&view](QWidget* widget) { return widget->mapTo(&view, QPoint()).y(); };
        QVERIFY(top(icon) < top(modes.first()));
        QVERIFY(top(modes.first()) < top(tiles.first()));
        QVERIFY(top(tiles.first()) < top(idle::vaultWarning(&view)));
        QVERIFY(top(idle::vaultWarning(&view)) < top(idle::startButton(&view)));
        QVERIFY(top(idle::startButton(&view)) < top(idle::titleField(&view)));
        QCOMPARE(labelText(idle::vaultWarning(&view), "vaultWarningText"),
                 QStringLiteral("No vault configured — transcripts won't be saved"));
    }

    // The choices are settings: a new settings store over the same preferences reads them back, and
    // the form follows a change made elsewhere (the settings window).
    void modeAndTemplateAreSettings() {
        ContentViewRig rig;
        PreMeetingView view(*rig.sessionManager, *rig.settings, *rig.upcomingMeetings);
        view.show();
        // A voice memo unless the user chose otherwise.
        QVERIFY(idle::captureModeButtons(&view).at(1)->isChecked());

        // The click reaches the settings and the buttons without a wait, and choosing one mode has
        // to release the other.
        QTest::mouseClick(idle::captureModeButtons(&view).at(0), Qt::LeftButton);
        QCOMPARE(rig.settings->captureMode(), CaptureMode::call);
        QVERIFY(idle::captureModeButtons(&view).at(0)->isChecked());
        QVERIFY(!idle::captureModeButtons(&view).at(1)->isChecked());
        QTest::mouseClick(idle::templateButtons(&view).at(4), Qt::LeftButton);
        QCOMPARE(rig.settings->meetingTemplate(), MeetingTemplate::interview);
        // Goes over all the tiles, so it also shows that the earlier choice was given up.
        for (TemplateButton* tile : idle::templateButtons(&view))
            QCOMPARE(tile->isSelected(), tile->meetingTemplate() == MeetingTemplate::interview);
        // The stored choice changes at once; the tiles' looks ease after it.
        QVERIFY(idle::templateButtons(&view).at(4)->selectionProgress() < 1.0);
        QTRY_COMPARE(idle::templateButtons(&view).at(4)->selectionProgress(), 1.0);
        // The tile that lost the selection eases back as well, from 1 to 0.
        QTRY_COMPARE(idle::templateButtons(&view).at(0)->selectionProgress(), 0.0);

        // A second settings object over the same preferences has seen none of the clicks, so what
        // it returns must have been stored. Its keychain is a fresh one in memory, which the two
        // choices do not need.
        AppSettings reread(rig.scope.defaults(), std::make_shared<MemoryKeychain>());
        QCOMPARE(reread.captureMode(), CaptureMode::call);
        QCOMPARE(reread.meetingTemplate(), MeetingTemplate::interview);

        // These changes go past the form, directly into the settings, so the view passes only if
        // it listens to them and does not just remember its own clicks.
        rig.settings->setMeetingTemplate(MeetingTemplate::standup);
        rig.settings->setCaptureMode(CaptureMode::memo);
        QVERIFY(idle::templateButtons(&view).at(2)->isSelected());
        QVERIFY(!idle::templateButtons(&view).at(4)->isSelected());
        QVERIFY(idle::captureModeButtons(&view).at(1)->isChecked());

        // A view made later starts from the stored choice.
        PreMeetingView later(*rig.sessionManager, *rig.settings, *rig.upcomingMeetings);
        // This view was not there when the change was made, so it has to read the choice as it is
        // built.
        QVERIFY(idle::templateButtons(&later).at(2)->isSelected());
    }

    // The warning follows the setting, and a folder removed outside Nuvra is noticed when the view
    // is shown again.
    void vaultWarningComesAndGoes() {
        ContentViewRig rig;
        PreMeetingView view(*rig.sessionManager, *rig.settings, *rig.upcomingMeetings);
        view.show();
        QVERIFY(idle::vaultWarning(&view)->isVisible());

        QTemporaryDir vault;
        // The temporary folder exists from its construction on, so this is a usable vault and the
        // warning goes as soon as the setting changes.
        rig.settings->setVaultURL(QUrl::fromLocalFile(vault.path()));
        QVERIFY(!idle::vaultWarning(&view)->isVisible());

        // Deleting the folder leaves the setting as it was, so no change of settings tells the
        // view about it. Hiding and showing it again makes it look at the disk once more.
        view.hide();
        QVERIFY(vault.remove());
        view.show();
        QVERIFY(idle::vaultWarning(&view)->isVisible());

        rig.settings->setVaultURL(QUrl::fromLocalFile(rig.folder.path()));
        QVERIFY(!idle::vaultWarning(&view)->isVisible());
        // Starting stays possible without a vault.
        rig.settings->setVaultPath(QStringLiteral("/nonexistent/vault"));
        QVERIFY(idle::startButton(&view)->isEnabled());
    }

    // Without a calendar the start takes the typed title (spaces and all) and leaves the manager's
    // calendar context as it was.
    void startWithoutACalendar_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("typed") << QStringLiteral("Budget review");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
    }
    void startWithoutACalendar() {
        QFETCH(QString, typed);
        ContentViewRig rig;
        rig.giveConsent();
        rig.recordOnStandIns();
        PreMeetingView view(*rig.sessionManager, *rig.settings, *rig.upcomingMeetings);
        view.show();
        QTest::keyClicks(idle::titleField(&view), typed);
        // The view hands out the text as it was typed, so the row with three spaces expects three
        // spaces.
        QCOMPARE(view.meetingTitle(), typed);

        // Qt Test fails the test if an announced message does not arrive, so these two lines also
        // prove that the click got through the view's validation. They must be announced before
        // the click, with the exact text.
        QTest::ignoreMessage(QtInfoMsg, "[PreMeetingView] Start button tapped");
        QTest::ignoreMessage(QtInfoMsg, "[PreMeetingView] Validation passed, calling startRecording()");
        QTest::mouseClick(idle::startButton(&view), Qt::LeftButton);
        // The manager is already recording when the click returns, so no wait is needed before the
        // title and context are checked.
        QCOMPARE(rig.sessionManager->phase(), Phase::recording);
        QCOMPARE(rig.sessionManager->session().title, typed);
        // With no meeting on offer there is neither a context nor an end date to hand over,
        // whatever was typed.
        QVERIFY(rig.sessionManager->calendarContext().isEmpty());
        QVERIFY(!rig.sessionManager->calendarEndDate());
        QVERIFY(rig.waitForRecordingSetUp());
    }

    // A start the machine cannot serve, found as the desktop leaves it: no speech model in the
    // folders looked at, or no input device. The alert says what is missing and what to do; its one
    // action opens the desktop's sound settings, offered only for the microphone and only when a
    // program for them is there. Nothing starts.
    void aMissingModelOrMicrophoneIsExplained_data() {
        QTest::addColumn<bool>("noModel");
        QTest::addColumn<bool>("settingsProgram");
        QTest::addColumn<QString>("message");
        const QString noModel = QStringLiteral("No speech model is installed. Install the package "
                                               "pocketsphinx-en-us (or the model for your language) and "
                                               "start again.");
        const QString noMicrophone =
            QStringLiteral("No microphone was found. Connect one, or choose one in Settings > Audio.");
        // The settings program is present in this row too, so the missing button for it can only
        // be due to the kind of problem. The two rows after it differ in nothing but the program.
        QTest::newRow("no speech model") << true << true << noModel;
        QTest::newRow("no microphone, sound settings found") << false << true << noMicrophone;
        QTest::newRow("no microphone, no sound settings program") << false << false << noMicrophone;
    }
    void aMissingModelOrMicrophoneIsExplained() {
        QFETCH(bool, noModel);
        QFETCH(bool, settingsProgram);
        QFETCH(QString, message);
        ContentViewRig rig;
        rig.giveConsent();
        // A folder that stays empty, so a search for speech models in it finds none.
        QTemporaryDir noModels;
        auto audio = std::make_shared<test::FakeAudioSystem>();
        // In the row without a model there is a microphone, so that the model is the only thing
        // missing. In the other rows the device list is left as the fake system has it, which the
        // view reports as no microphone.
        if (noModel)
            audio->deviceList = {AudioSystemDevice{"usb-mic", 7, QStringLiteral("USB Microphone"), 1}};
        // The test builds a manager of its own, because devices and model folders differ from row
        // to row. Preferences and log path still come from the rig, so nothing is written outside
        // it.
        SessionManager::Environment environment;
        environment.audioSystem = audio;
        // Otherwise the machine's own folders, where the suite's model is installed.
        if (noModel)
            environment.speechModelFolders = {noModels.path()};
        environment.defaults = rig.scope.defaults();
        environment.debugLogPath = rig.folder.filePath(QStringLiteral("debug.log"));
        // The environment is moved into the manager, so every field has to be set before this
        // line.
        SessionManager manager(std::move(environment));

        QTemporaryDir bin;
        const QString argumentsFile = bin.filePath(QStringLiteral("arguments"));
        if (settingsProgram) {
            // A settings program that only notes how it was asked.
            QFile script(bin.filePath(QStringLiteral("gnome-control-center")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script writes its arguments to a file, which is how the test learns what the
            // program was asked to open. Its path is in single quotes for the shell.
            script.write("#!/bin/sh\necho \"$@\" > '" + argumentsFile.toLocal8Bit() + "'\n");
            // Closed before anything can run it, so that the text is on disk and the file is no
            // longer open for writing.
            script.close();
            // Without the right to execute, a search of PATH would pass over the script.
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // With the program, its folder comes first and so wins over one installed on the machine.
        // Without it, PATH is just the empty folder, so an installed program is not found either.
        // The change has to last until the end of the test, because the alert starts the program
        // only when its button is pressed.
        PathScope path(bin.path() + (settingsProgram ? QStringLiteral(":/usr/bin:/bin") : QString()));

        const auto press = [](QWidget* widget) {
            QTest::mouseMove(widget);
            QTest::mouseClick(widget, Qt::LeftButton);
        };
        PreMeetingView view(manager, *rig.settings, *rig.upcomingMeetings);
        view.show();
        QTest::keyClicks(idle::titleField(&view), QStringLiteral("Sync"));
        press(idle::startButton(&view));
        // The alert is there as soon as the click returns, so it does not hold up the caller in an
        // event loop of its own. That is what lets the test go on and press its buttons.
        QMessageBox* alert = idle::presentedAlert(&view);
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("Cannot Start Recording"));
        QCOMPARE(alert->informativeText(), message);
        QCOMPARE(manager.phase(), Phase::idle);
        // The view asked first; the manager never saw a start.
        QVERIFY(!manager.startError());

        // Sorted, because the order of buttons in a message box depends on the platform's style.
        QStringList buttons;
        for (QAbstractButton* button : alert->buttons())
            buttons.append(button->text());
        buttons.sort();
        // Both conditions are needed: without a model the first row gets only "OK" although the
        // program is there, and so does the last row, where the microphone is missing but the
        // program is too.
        const bool offersSettings = !noModel && settingsProgram;
        QCOMPARE(buttons, offersSettings
                              ? (QStringList{QStringLiteral("Cancel"), QStringLiteral("Open Sound Settings")})
                              : QStringList{QStringLiteral("OK")});
        if (offersSettings) {
            press(buttonOf(alert, QStringLiteral("Open Sound Settings")));
            QTRY_VERIFY(!idle::presentedAlert(&view));
            // The script runs as a separate process, so its file may be missing or still empty at
            // first. Both give an empty result, and the comparison below tries again until the
            // text is there. Trimming takes off the line end that echo adds.
            const auto written = [&argumentsFile] {
                QFile arguments(argumentsFile);
                return arguments.open(QIODevice::ReadOnly) ? arguments.readAll().trimmed() : QByteArray();
            };
            QTRY_COMPARE_WITH_TIMEOUT(written(), QByteArray("sound"), 10000);
        } else {
            press(buttonOf(alert, QStringLiteral("OK")));
            QTRY_VERIFY(!idle::presentedAlert(&view));
        }
        QCOMPARE(manager.phase(), Phase::idle);
        // A refused start keeps the typed title, so the user can put the problem right and start
        // again without typing it anew.
        QCOMPARE(view.meetingTitle(), QStringLiteral("Sync"));

        // "Cancel" only closes.
        if (offersSettings) {
            // The start is refused a second time, which also shows that closing the first alert
            // leaves the view able to present another.
            press(idle::startButton(&view));
            QVERIFY(idle::presentedAlert(&view));
            press(buttonOf(idle::presentedAlert(&view), QStringLiteral("Cancel")));
            QTRY_VERIFY(!idle::presentedAlert(&view));
            QCOMPARE(manager.phase(), Phase::idle);
        }
    }

    // The start button grows under the pointer and gets its accent shadow, and lets both go again.
    void startButtonHover() {
        ContentViewRig rig;
        PreMeetingView view(*rig.sessionManager, *rig.settings, *rig.upcomingMeetings);
        view.resize(850, 760);
        view.show();
        // Taken after the view is shown and before any hover, this is the size the button has to
        // return to.
        const QSize rest = idle::startButton(&view)->size();
        // The events are sent straight to the button, so the result does not depend on where the
        // pointer really is.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(idle::startButton(&view), &enter);
        // The hover state changes at once, while the size follows in an animation and is therefore
        // waited for.
        QVERIFY(view.startButtonHover());
        // Grown by three hundredths of the size hint and rounded: a hint 200 wide gives 206.
        QTRY_COMPARE(idle::startButton(&view)->width(),
                     qRound(idle::startButton(&view)->sizeHint().width() * 1.03));
        QVERIFY(idle::startButton(&view)->height() > rest.height());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(idle::startButton(&view), &leave);
        QVERIFY(!view.startButtonHover());
        // Compared with the exact size from before, so no pixel of growth may be left over from
        // rounding.
        QTRY_COMPARE(idle::startButton(&view)->size(), rest);
    }
};

NUVRA_TEST(PreMeetingViewTest)
#include "PreMeetingViewTest.moc"
