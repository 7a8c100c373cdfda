// The idle screen's form without a calendar: the rows and their looks, the settings it binds, the
// vault warning, and a start refused for a missing permission.
#include "ContentViewRig.h"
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

QAbstractButton* buttonOf(QMessageBox* alert, const QString& text) {
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QString labelText(const QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// The PATH of the test, given back when the scope ends.
class PathScope {
public:
    explicit PathScope(const QString& path)
        : m_saved(qgetenv("PATH")) {
        qputenv("PATH", path.toLocal8Bit());
    }
    ~PathScope() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

class PreMeetingViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFormInItsOrder() {
        ContentViewRig rig;
        PreMeetingView view(*rig.sessionManager, *rig.settings);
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

        const QList<QAbstractButton*> modes = view.captureModeButtons();
        QCOMPARE(modes.size(), 2);
        QCOMPARE(modes.at(0)->text(), QStringLiteral("Call"));
        QCOMPARE(SymbolIcon::symbolOf(modes.at(0)), QStringLiteral("phone.fill"));
        QCOMPARE(modes.at(1)->text(), QStringLiteral("Memo"));
        QCOMPARE(SymbolIcon::symbolOf(modes.at(1)), QStringLiteral("mic.fill"));
        QCOMPARE(modes.at(0)->parentWidget()->width(), 200);
        QCOMPARE(modes.at(0)->parentWidget()->accessibleName(), QStringLiteral("Mode"));

        const QList<std::tuple<QString, QString>> templates{
            {QStringLiteral("General"), QStringLiteral("person.3.fill")},
            {QStringLiteral("1:1"), QStringLiteral("person.2.fill")},
            {QStringLiteral("Standup"), QStringLiteral("list.bullet.clipboard.fill")},
            {QStringLiteral("Brainstorm"), QStringLiteral("lightbulb.fill")},
            {QStringLiteral("Interview"), QStringLiteral("person.text.rectangle.fill")},
            {QStringLiteral("Training"), QStringLiteral("graduationcap.fill")},
        };
        const QList<TemplateButton*> tiles = view.templateButtons();
        QCOMPARE(tiles.size(), templates.size());
        for (int index = 0; index < tiles.size(); ++index) {
            const auto& [name, symbol] = templates.at(index);
            QCOMPARE(tiles.at(index)->text(), name);
            QCOMPARE(tiles.at(index)->accessibleName(), name + QStringLiteral(" meeting template"));
            QCOMPARE(SymbolIcon::symbolOf(tiles.at(index)), symbol);
            QVERIFY2(SymbolIcon::hasBundledDrawing(symbol), qPrintable(symbol));
            QCOMPARE(tiles.at(index)->isSelected(), index == 0);
        }
        // 72 × 56 tiles, 10 apart.
        QCOMPARE(tiles.at(1)->geometry().left() + TemplateButton::shadowMargin -
                     (tiles.at(0)->geometry().right() + 1 - TemplateButton::shadowMargin),
                 10);

        QCOMPARE(view.startButton()->text(), QStringLiteral("Start Recording"));
        QCOMPARE(SymbolIcon::symbolOf(view.startButton()), QStringLiteral("record.circle"));
        QVERIFY(view.startButton()->isEnabled());
        QCOMPARE(view.titleField()->placeholderText(), QStringLiteral("Meeting title (optional)"));
        QCOMPARE(view.titleField()->width(), 280);
        QCOMPARE(view.titleField()->alignment(), Qt::Alignment(Qt::AlignCenter));
        // No calendar, so nothing to prepare.
        QVERIFY(!view.prepareButton()->isVisible());
        QVERIFY(!view.dropHighlight()->isVisible());

        // Top to bottom in the form's order: mode, templates, warning, start, title.
        QVERIFY(view.vaultWarning()->isVisible());
        const auto top = [&view](QWidget* widget) { return widget->mapTo(&view, QPoint()).y(); };
        QVERIFY(top(icon) < top(modes.first()));
        QVERIFY(top(modes.first()) < top(tiles.first()));
        QVERIFY(top(tiles.first()) < top(view.vaultWarning()));
        QVERIFY(top(view.vaultWarning()) < top(view.startButton()));
        QVERIFY(top(view.startButton()) < top(view.titleField()));
        QCOMPARE(labelText(view.vaultWarning(), "vaultWarningText"),
                 QStringLiteral("No vault configured — transcripts won't be saved"));
    }

    // The choices are settings: a new settings store over the same preferences reads them back, and
    // the form follows a change made elsewhere (the settings window).
    void modeAndTemplateAreSettings() {
        ContentViewRig rig;
        PreMeetingView view(*rig.sessionManager, *rig.settings);
        view.show();
        // A voice memo unless the user chose otherwise.
        QVERIFY(view.captureModeButtons().at(1)->isChecked());

        QTest::mouseClick(view.captureModeButtons().at(0), Qt::LeftButton);
        QCOMPARE(rig.settings->captureMode(), CaptureMode::call);
        QVERIFY(view.captureModeButtons().at(0)->isChecked());
        QVERIFY(!view.captureModeButtons().at(1)->isChecked());
        QTest::mouseClick(view.templateButtons().at(4), Qt::LeftButton);
        QCOMPARE(rig.settings->meetingTemplate(), MeetingTemplate::interview);
        for (TemplateButton* tile : view.templateButtons())
            QCOMPARE(tile->isSelected(), tile->meetingTemplate() == MeetingTemplate::interview);
        // The stored choice changes at once; the tiles' looks ease after it.
        QVERIFY(view.templateButtons().at(4)->selectionProgress() < 1.0);
        QTRY_COMPARE(view.templateButtons().at(4)->selectionProgress(), 1.0);
        QTRY_COMPARE(view.templateButtons().at(0)->selectionProgress(), 0.0);

        AppSettings reread(rig.scope.defaults(), std::make_shared<MemoryKeychain>());
        QCOMPARE(reread.captureMode(), CaptureMode::call);
        QCOMPARE(reread.meetingTemplate(), MeetingTemplate::interview);

        rig.settings->setMeetingTemplate(MeetingTemplate::standup);
        rig.settings->setCaptureMode(CaptureMode::memo);
        QVERIFY(view.templateButtons().at(2)->isSelected());
        QVERIFY(!view.templateButtons().at(4)->isSelected());
        QVERIFY(view.captureModeButtons().at(1)->isChecked());

        // A view made later starts from the stored choice.
        PreMeetingView later(*rig.sessionManager, *rig.settings);
        QVERIFY(later.templateButtons().at(2)->isSelected());
    }

    // The warning follows the setting, and a folder removed outside Nuvra is noticed when the view
    // is shown again.
    void vaultWarningComesAndGoes() {
        ContentViewRig rig;
        PreMeetingView view(*rig.sessionManager, *rig.settings);
        view.show();
        QVERIFY(view.vaultWarning()->isVisible());

        QTemporaryDir vault;
        rig.settings->setVaultURL(QUrl::fromLocalFile(vault.path()));
        QVERIFY(!view.vaultWarning()->isVisible());

        view.hide();
        QVERIFY(vault.remove());
        view.show();
        QVERIFY(view.vaultWarning()->isVisible());

        rig.settings->setVaultURL(QUrl::fromLocalFile(rig.folder.path()));
        QVERIFY(!view.vaultWarning()->isVisible());
        // Starting stays possible without a vault.
        rig.settings->setVaultPath(QStringLiteral("/nonexistent/vault"));
        QVERIFY(view.startButton()->isEnabled());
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
        PreMeetingView view(*rig.sessionManager, *rig.settings);
        view.show();
        QTest::keyClicks(view.titleField(), typed);
        QCOMPARE(view.meetingTitle(), typed);

        QTest::ignoreMessage(QtInfoMsg, "[PreMeetingView] Start button tapped");
        QTest::ignoreMessage(QtInfoMsg, "[PreMeetingView] Validation passed, calling startRecording()");
        QTest::mouseClick(view.startButton(), Qt::LeftButton);
        QCOMPARE(rig.sessionManager->phase(), Phase::recording);
        QCOMPARE(rig.sessionManager->session().title, typed);
        QVERIFY(rig.sessionManager->calendarContext().isEmpty());
        QVERIFY(!rig.sessionManager->calendarEndDate());
        QVERIFY(rig.waitForRecordingSetUp());
    }

    // A refused permission: the manager's own sentence, "Open Settings" starts the desktop's sound
    // settings, and nothing starts.
    void permissionRefused_data() {
        QTest::addColumn<bool>("speechRefused");
        QTest::addColumn<bool>("settingsProgram");
        QTest::newRow("speech, settings found") << true << true;
        QTest::newRow("microphone, settings found") << false << true;
        QTest::newRow("speech, no settings program") << true << false;
    }
    void permissionRefused() {
        QFETCH(bool, speechRefused);
        QFETCH(bool, settingsProgram);
        ContentViewRig rig;
        rig.giveConsent();
        auto permissions = std::make_shared<StubPermissions>();
        (speechRefused ? permissions->speech : permissions->microphone) = AuthorizationStatus::denied;
        SessionManager::Environment environment;
        environment.permissions = permissions;
        environment.defaults = rig.scope.defaults();
        environment.debugLogPath = rig.folder.filePath(QStringLiteral("debug.log"));
        SessionManager manager(std::move(environment));
        const SessionManager::StartError refusal = speechRefused
                                                       ? SessionManager::StartError::speechNotAuthorized
                                                       : SessionManager::StartError::microphoneNotAuthorized;

        QTemporaryDir bin;
        const QString argumentsFile = bin.filePath(QStringLiteral("arguments"));
        if (settingsProgram) {
            // A settings program that only notes how it was asked.
            QFile script(bin.filePath(QStringLiteral("gnome-control-center")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\necho \"$@\" > '" + argumentsFile.toLocal8Bit() + "'\n");
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        PathScope path(bin.path() + (settingsProgram ? QStringLiteral(":/usr/bin:/bin") : QString()));

        PreMeetingView view(manager, *rig.settings);
        view.show();
        QTest::keyClicks(view.titleField(), QStringLiteral("Sync"));
        QTest::mouseClick(view.startButton(), Qt::LeftButton);
        QMessageBox* alert = view.presentedAlert();
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("Permission Required"));
        QCOMPARE(alert->informativeText(), SessionManager::startErrorMessage(refusal));
        QVERIFY(alert->informativeText().contains(QStringLiteral("Open Settings > ")));
        QVERIFY(buttonOf(alert, QStringLiteral("Cancel")));
        QCOMPARE(manager.phase(), Phase::idle);
        // The view asked first; the manager never saw a start.
        QVERIFY(!manager.startError());

        if (!settingsProgram)
            QTest::ignoreMessage(QtWarningMsg, "[PreMeetingView] No sound settings program found on PATH");
        QTest::mouseClick(buttonOf(alert, QStringLiteral("Open Settings")), Qt::LeftButton);
        QTRY_VERIFY(!view.presentedAlert());
        if (settingsProgram) {
            const auto written = [&argumentsFile] {
                QFile arguments(argumentsFile);
                return arguments.open(QIODevice::ReadOnly) ? arguments.readAll().trimmed() : QByteArray();
            };
            QTRY_COMPARE_WITH_TIMEOUT(written(), QByteArray("sound"), 10000);
        }
        QCOMPARE(manager.phase(), Phase::idle);
        QCOMPARE(view.meetingTitle(), QStringLiteral("Sync"));

        // "Cancel" only closes.
        QTest::mouseClick(view.startButton(), Qt::LeftButton);
        QVERIFY(view.presentedAlert());
        QTest::mouseClick(buttonOf(view.presentedAlert(), QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(!view.presentedAlert());
        QCOMPARE(manager.phase(), Phase::idle);
    }

    // The start button grows under the pointer and gets its accent shadow, and lets both go again.
    void startButtonHover() {
        ContentViewRig rig;
        PreMeetingView view(*rig.sessionManager, *rig.settings);
        view.resize(850, 760);
        view.show();
        const QSize rest = view.startButton()->size();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(view.startButton(), &enter);
        QVERIFY(view.startButtonHover());
        QTRY_COMPARE(view.startButton()->width(), qRound(view.startButton()->sizeHint().width() * 1.03));
        QVERIFY(view.startButton()->height() > rest.height());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view.startButton(), &leave);
        QVERIFY(!view.startButtonHover());
        QTRY_COMPARE(view.startButton()->size(), rest);
    }
};

NUVRA_TEST(PreMeetingViewTest)
#include "PreMeetingViewTest.moc"
