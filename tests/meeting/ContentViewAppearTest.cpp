// What the main window offers when it appears: the consent notice, the onboarding and the
// crash-recovery offer, and that the consent notice holds the window until it is accepted.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "NamedChild.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "SessionManagerTestSeam.h"

#include "core/ConsentStore.h"
#include "settings/RecordingConsentView.h"
#include "ui/Sheet.h"

#include <QCheckBox>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QWindow>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

// A question the application asks over the main window, as Quit during a recording does.
QMessageBox* askOver(QWidget& window) {
    auto* question = new QMessageBox(&window);
    question->setObjectName(QStringLiteral("applicationQuestion"));
    question->setText(QStringLiteral("Stop the recording and quit?"));
    question->addButton(QStringLiteral("Stop and Quit"), QMessageBox::AcceptRole);
    question->addButton(QMessageBox::Cancel);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->open();
    return question;
}

// Notes the first dialog to show and whether its owner's window was on screen by then.
struct FirstDialogShown : QObject {
    explicit FirstDialogShown(QWidget* owner)
        : owner(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!this->dialog && dialog && event->type() == QEvent::Show) {
            this->dialog = dialog;
            ownerWasOnScreen = owner->windowHandle() && owner->windowHandle()->isExposed();
        }
        return false;
    }
    QWidget* owner;
    QDialog* dialog = nullptr;
    bool ownerWasOnScreen = false;
};

QAbstractButton* questionButton(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class ContentViewAppearTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void offersByStoredState_data() {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("crashCopy");
        QTest::addColumn<bool>("consentSheet");
        QTest::addColumn<bool>("onboardingSheet");
        QTest::addColumn<bool>("recoveryAlert");
        QTest::addColumn<QString>("presented");
        QTest::newRow("first launch: consent only")
            << false << false << false << true << false << false << QStringLiteral("RecordingConsentView");
        QTest::newRow("consent given, not onboarded: onboarding")
            << true << false << false << false << true << false << QStringLiteral("OnboardingView");
        QTest::newRow("both done: nothing") << true << true << false << false << false << false << QString();
        QTest::newRow("no consent, onboarded: consent")
            << false << true << false << true << false << false << QStringLiteral("RecordingConsentView");
        QTest::newRow("no consent and a crash copy: consent first, recovery behind it")
            << false << false << true << true << false << true << QStringLiteral("RecordingConsentView");
        QTest::newRow("returning user with a crash copy: the alert")
            << true << true << true << false << false << true << QString();
    }
    void offersByStoredState() {
        QFETCH(bool, consent);
        QFETCH(bool, onboarded);
        QFETCH(bool, crashCopy);
        ContentViewRig rig;
        if (consent)
            rig.giveConsent();
        if (onboarded)
            rig.completeOnboarding();
        if (crashCopy)
            rig.storeCrashCopy(interruptedMeeting());
        auto view = rig.makeView();
        QVERIFY(!view->showConsentScreen() && !view->showOnboarding() && !view->showRecoveryAlert());
        QSignalSpy changed(view.get(), &ContentView::sheetsChanged);

        view->appear();

        QFETCH(bool, consentSheet);
        QFETCH(bool, onboardingSheet);
        QFETCH(bool, recoveryAlert);
        QFETCH(QString, presented);
        QCOMPARE(view->showConsentScreen(), consentSheet);
        QCOMPARE(view->showOnboarding(), onboardingSheet);
        QCOMPARE(view->showRecoveryAlert(), recoveryAlert);
        QVERIFY(!view->showSearch());
        QVERIFY(changed.count() >= 1);
        // One sheet at a time; the alert waits behind a sheet.
        if (presented.isEmpty()) {
            QVERIFY(!test::presentedSheet(*view));
        } else {
            QVERIFY(test::presentedSheet(*view));
            QVERIFY(test::presentedSheet(*view)->isVisible());
            // It holds the view, the window's content, and leaves the rest of the window free.
            auto* sheet = qobject_cast<Sheet*>(test::presentedSheet(*view));
            QVERIFY(sheet);
            QCOMPARE(sheet->heldContent(), view.get());
            QVERIFY(test::presentedSheet(*view)->findChild<QWidget*>(presented));
        }
        QCOMPARE(test::recoveryAlert(*view) != nullptr, recoveryAlert && presented.isEmpty());
    }

    void consentSheetCannotBeDismissed() {
        ContentViewRig rig;
        auto view = rig.makeView();
        view->appear();
        QPointer<QDialog> sheet = test::presentedSheet(*view);
        QVERIFY(sheet);

        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->close() == false);
        sheet->reject();
        QCoreApplication::processEvents();

        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(test::presentedSheet(*view), sheet.data());
        QVERIFY(view->showConsentScreen());
        QVERIFY(!hasRecordingConsent(rig.scope.defaults()));
    }

    // Accepting records the consent and closes the sheet; a user not yet onboarded gets the
    // onboarding at once, in the same launch, before anything can be recorded. One already onboarded
    // gets the idle screen.
    void acceptingConsentLeadsToTheOnboarding_data() {
        QTest::addColumn<bool>("onboarded");
        QTest::newRow("first start") << false;
        QTest::newRow("onboarded before") << true;
    }
    void acceptingConsentLeadsToTheOnboarding() {
        QFETCH(bool, onboarded);
        ContentViewRig rig;
        if (onboarded)
            rig.completeOnboarding();
        auto view = rig.makeView();
        view->appear();
        QPointer<RecordingConsentView> consent =
            test::presentedSheet(*view)->findChild<RecordingConsentView*>();
        QVERIFY(consent);
        namedChild<QCheckBox>(*consent, "acknowledgementBox")->setChecked(true);
        QVERIFY(namedChild<QPushButton>(*consent, "mainButton")->isEnabled());
        QTest::mouseClick(namedChild<QPushButton>(*consent, "mainButton"), Qt::LeftButton);

        QVERIFY(hasRecordingConsent(rig.scope.defaults()));
        QVERIFY(!view->showConsentScreen());
        QTRY_VERIFY(!consent);
        QCOMPARE(view->showOnboarding(), !onboarded);
        QCOMPARE(test::presentedSheet(*view) != nullptr, !onboarded);
        if (!onboarded)
            QVERIFY(test::presentedSheet(*view)->findChild<QWidget*>(QStringLiteral("OnboardingView")));
        QVERIFY(qobject_cast<QSplitter*>(test::phaseScreen(*view)));
        QCOMPARE(test::phaseScreen(*view)->objectName(), QStringLiteral("idleSplit"));
    }

    // Dismissed unfinished, the onboarding comes back at the next appearance of the window.
    void dismissedOnboardingComesBack() {
        ContentViewRig rig;
        rig.giveConsent();
        auto view = rig.makeView();
        view->appear();
        QPointer<QDialog> sheet = test::presentedSheet(*view);
        QVERIFY(sheet && sheet->findChild<QWidget*>(QStringLiteral("OnboardingView")));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!view->showOnboarding());
        QTRY_VERIFY(!sheet);

        view->appear();
        QVERIFY(view->showOnboarding());
        auto nextLaunch = rig.makeView();
        nextLaunch->appear();
        QVERIFY(nextLaunch->showOnboarding());
    }

    // The alert that waits behind the consent sheet comes once the consent is accepted.
    void recoveryAlertFollowsTheConsentSheet() {
        ContentViewRig rig;
        rig.completeOnboarding();
        rig.storeCrashCopy(interruptedMeeting());
        auto view = rig.makeView();
        view->appear();
        QVERIFY(!test::recoveryAlert(*view));
        auto* consent = test::presentedSheet(*view)->findChild<RecordingConsentView*>();
        namedChild<QCheckBox>(*consent, "acknowledgementBox")->setChecked(true);
        QTest::mouseClick(namedChild<QPushButton>(*consent, "mainButton"), Qt::LeftButton);

        QVERIFY(!test::presentedSheet(*view));
        QVERIFY(test::recoveryAlert(*view));
        QVERIFY(test::recoveryAlert(*view)->isVisible());
        QVERIFY(view->showRecoveryAlert());
    }

    // The sheets and the alert live on the top-level window; content that goes before its window
    // takes them along, so none is left whose buttons call into a content that is gone.
    void sheetsGoWithTheContent_data() {
        QTest::addColumn<bool>("returningUser");
        QTest::newRow("consent sheet") << false;
        QTest::newRow("recovery alert") << true;
    }
    void sheetsGoWithTheContent() {
        QFETCH(bool, returningUser);
        ContentViewRig rig;
        if (returningUser) {
            rig.giveConsent();
            rig.completeOnboarding();
            rig.storeCrashCopy(interruptedMeeting());
        }
        QWidget window;
        auto view = rig.makeView();
        view->setParent(&window);
        view->appear();
        QPointer<QDialog> dialog =
            returningUser ? static_cast<QDialog*>(test::recoveryAlert(*view)) : test::presentedSheet(*view);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &window);

        view.reset();
        QVERIFY(!dialog);
        QCoreApplication::processEvents();
        QVERIFY(window.findChildren<QDialog*>().isEmpty());
        // Unanswered, the copy waits for the next appearance.
        QCOMPARE(rig.hasCrashCopy(), returningUser);
    }

    // A window brought up for a question (Quit from the tray while the window was away) appears anew:
    // nothing it offers comes over the question, whose buttons answer at the first click. The
    // onboarding a user put off comes back only in idle, and then after the answer.
    void aQuestionIsNeverCovered_data() {
        QTest::addColumn<Phase>("phase");
        QTest::newRow("recording") << Phase::recording;
        QTest::newRow("processing") << Phase::processing;
        QTest::newRow("idle") << Phase::idle;
    }
    void aQuestionIsNeverCovered() {
        QFETCH(Phase, phase);
        ContentViewRig rig;
        rig.giveConsent();
        auto window = rig.makeMainWindow(QSize(900, 600));
        auto* view = window->findChild<ContentView*>();
        window->show();
        QTRY_VERIFY(test::presentedSheet(*view));
        QPointer<QDialog> onboarding = test::presentedSheet(*view);
        QTest::keyClick(onboarding, Qt::Key_Escape);
        QTRY_VERIFY(!onboarding);
        window->hide();
        SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);

        window->show();
        QPointer<QMessageBox> question = askOver(*window);
        QSignalSpy answered(question.data(), &QDialog::finished);
        QVERIFY(QTest::qWaitForWindowExposed(question));
        // The appearance has run once the window is on screen, whatever it offered.
        QTRY_COMPARE(view->showOnboarding(), phase == Phase::idle);
        QVERIFY(test::holdsFor(300, [&] { return !test::presentedSheet(*view); }));
        QAbstractButton* stop = questionButton(question, QStringLiteral("Stop and Quit"));
        QTest::mouseMove(stop);
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_COMPARE(answered.count(), 1);

        if (phase == Phase::idle) {
            QTRY_VERIFY(test::presentedSheet(*view));
            QVERIFY(test::presentedSheet(*view)->findChild<QWidget*>(QStringLiteral("OnboardingView")));
        } else {
            QVERIFY(test::holdsFor(300, [&] { return !test::presentedSheet(*view); }));
        }
    }

    // The offers open over the main window once it is on screen, where a window manager has put it,
    // each its own window kept above the main one and centred over it.
    void offersOpenOverTheShownWindow_data() {
        QTest::addColumn<bool>("consent");
        QTest::newRow("consent notice") << false;
        QTest::newRow("recovery alert") << true;
    }
    void offersOpenOverTheShownWindow() {
        QFETCH(bool, consent);
        ContentViewRig rig;
        if (consent) {
            rig.giveConsent();
            rig.completeOnboarding();
            rig.storeCrashCopy(interruptedMeeting());
        }
        auto window = rig.makeMainWindow(QSize(900, 600));
        window->move(240, 120);
        auto* view = window->findChild<ContentView*>();
        FirstDialogShown first(window.get());
        qApp->installEventFilter(&first);
        window->show();
        QTRY_VERIFY(consent ? test::recoveryAlert(*view) != nullptr : test::presentedSheet(*view) != nullptr);
        QDialog* shown =
            consent ? static_cast<QDialog*>(test::recoveryAlert(*view)) : test::presentedSheet(*view);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QCOMPARE(first.dialog, shown);
        QVERIFY2(first.ownerWasOnScreen, "the offer opened before its window was on screen");
        QVERIFY(shown->windowHandle());
        QCOMPARE(shown->windowHandle()->transientParent(), window->windowHandle());
        // Centred over it, but for what Qt allows for a title bar it cannot measure without a window
        // manager (up to 40 pixels).
        QVERIFY(window->geometry().contains(shown->geometry()));
        QVERIFY2((shown->geometry().center() - window->geometry().center()).manhattanLength() <= 50,
                 qPrintable(QStringLiteral("%1,%2 over %3,%4")
                                .arg(shown->geometry().center().x())
                                .arg(shown->geometry().center().y())
                                .arg(window->geometry().center().x())
                                .arg(window->geometry().center().y())));
    }

    // Showing the window runs the appear step; so does every later show that is not the desktop
    // giving back a minimised window.
    void showingTheWindowAppears() {
        ContentViewRig rig;
        auto view = rig.makeView();
        view->resize(1000, 700);
        view->show();
        QTRY_VERIFY(view->showConsentScreen());
        QVERIFY(test::presentedSheet(*view));
        QCOMPARE(test::presentedSheet(*view)->parentWidget(), view.get());

        // Shown again after it was closed: the window appears anew and offers what is still due.
        namedChild<QCheckBox>(test::presentedSheet(*view)->findChild<RecordingConsentView*>(),
                              "acknowledgementBox")
            ->setChecked(true);
        QTest::mouseClick(namedChild<QPushButton>(
                              test::presentedSheet(*view)->findChild<RecordingConsentView*>(), "mainButton"),
                          Qt::LeftButton);
        QTRY_VERIFY(view->showOnboarding());
        QPointer<QDialog> onboarding = test::presentedSheet(*view);
        QVERIFY(onboarding);
        QTest::keyClick(onboarding, Qt::Key_Escape);
        QTRY_VERIFY(!onboarding);
        QVERIFY(!view->showOnboarding());
        view->hide();
        view->show();
        QTRY_VERIFY(view->showOnboarding());
    }
};

NUVRA_TEST(ContentViewAppearTest)
#include "ContentViewAppearTest.moc"
