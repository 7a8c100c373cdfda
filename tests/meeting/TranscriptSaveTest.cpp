// The review's transcript save: the Markdown and plain-text bytes, the proposed name, the dialog
// filled as a user does, a failed write reported, the question about replacing a file, and a
// meeting replaced while the dialog is open.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "ReviewParts.h"
#include "SaveDialogs.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "core/MeetingMarkdown.h"
#include "core/MeetingPlainText.h"
#include "meeting/PostMeetingView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

// The three start offsets probe the timestamp format: 0.4 seconds is written 00:00, 75.4 is 01:15
// and 3725.9 is 62:05, so fractions are cut rather than rounded and minutes run past 59 instead of
// turning into hours. The texts hold a line break and Markdown and HTML marks, which the expected
// documents carry through unchanged.
MeetingSession meeting(const QString& title) {
    MeetingSession session;
    session.title = title;
    // A fixed wall-clock start in local time, which the name tests expect back as the stamp
    // 2025-03-04_091500.
    session.startTime = Date::fromDateTime(QDateTime(QDate(2025, 3, 4), QTime(9, 15, 0)));
    session.endTime = session.startTime->addingSeconds(3800);
    session.utterances = {
        {QUuid::createUuid(), QStringLiteral("Speaker 1"), QStringLiteral("Hello there."), 0.4},
        {QUuid::createUuid(), QStringLiteral("Speaker 2"), QStringLiteral("Line one\nline two"), 75.4},
        {QUuid::createUuid(), QStringLiteral("Speaker 1"), QStringLiteral("*Bye* <b>now</b>"), 3725.9}};
    // Only one of the two labels gets a name, so the expected documents show both cases: "Ada" for
    // the renamed speaker and the raw "Speaker 2" for the other.
    session.speakerNames.insert(QStringLiteral("Speaker 1"), QStringLiteral("Ada"));
    return session;
}

} // namespace

class TranscriptSaveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ContentViewRig> m_rig;
    // Shared by the tests of this object, so each test picks a file name of its own or writes the
    // content it expects to find beforehand.
    QTemporaryDir m_folder;

    // Session and phase are in place before the view is built, so the view starts on a finished
    // meeting. It is built on the manager and settings of the rig, which is why the rig is kept in
    // a member and not in a local that would end with this call.
    std::unique_ptr<PostMeetingView> review(const MeetingSession& session) {
        m_rig = std::make_unique<ContentViewRig>();
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, session);
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, Phase::review);
        auto view = std::make_unique<PostMeetingView>(*m_rig->sessionManager, *m_rig->settings);
        view->show();
        return view;
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, when the test's local view is
    // already destroyed, so the rig goes after the view that was built on it.
    void cleanup() { m_rig.reset(); }

    // The two formats end differently: Markdown puts a blank line between utterances and closes
    // with a newline, plain text puts one newline between them and none at the end. An empty title
    // becomes the heading "Meeting", and a meeting without utterances gives an empty plain-text
    // file, not a lone newline.
    void documents_data() {
        QTest::addColumn<MeetingSession>("session");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        const MeetingSession plan = meeting(QStringLiteral("Q3/Q4 plan"));
        QTest::newRow("markdown") << plan << "md"
                                  << QByteArray("# Transcript: Q3/Q4 plan\n\n"
                                                "**[00:00]** **Ada:** Hello there.\n\n"
                                                "**[01:15]** **Speaker 2:** Line one\nline two\n\n"
                                                "**[62:05]** **Ada:** *Bye* <b>now</b>\n");
        QTest::newRow("plain text") << plan << "txt"
                                    << QByteArray("[00:00] Ada: Hello there.\n"
                                                  "[01:15] Speaker 2: Line one\nline two\n"
                                                  "[62:05] Ada: *Bye* <b>now</b>");
        MeetingSession silent = meeting(QString());
        silent.utterances.clear();
        QTest::newRow("markdown, untitled, nothing said")
            << silent << "md" << QByteArray("# Transcript: Meeting\n");
        QTest::newRow("plain text, nothing said") << silent << "txt" << QByteArray();
    }
    // Drives one save from the button to the bytes on disk. Rows without utterances have no button
    // to press and compare the generated document directly.
    void documents() {
        QFETCH(MeetingSession, session);
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        auto view = review(session);
        QPushButton* button = view->findChild<QPushButton*>(extension == QLatin1String("md")
                                                                ? QStringLiteral("saveMarkdownButton")
                                                                : QStringLiteral("saveTextButton"));
        if (!button) {
            // No transcript card without utterances: the document itself still follows the rules.
            const QString document = extension == QLatin1String("md") ? MeetingMarkdown::transcript(session)
                                                                      : MeetingPlainText::transcript(session);
            QCOMPARE(document.toUtf8(), bytes);
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        QFileDialog* dialog = reviewPart::saveDialog(*view);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save Transcript"));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(dialog->nameFilters().first().contains(QStringLiteral("*.") + extension));
        // The slash of "Q3/Q4 plan" would split the name into a folder and a file, so it is
        // expected as a dash.
        QCOMPARE(proposedName(dialog),
                 QStringLiteral("Q3-Q4 plan_Transcript_2025-03-04_091500.") + extension);

        // The file holds the meeting of the click, whatever happens to the session meanwhile.
        MeetingSession later = m_rig->sessionManager->session();
        // The extra utterance is missing from the expected bytes, so a save that read the session
        // when the dialog is accepted, and not at the click, would fail the comparison below.
        later.utterances.append(
            {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Late words."), 4000});
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, later);

        const QString target = m_folder.filePath(QStringLiteral("transcript.") + extension);
        // The target has to exist beforehand, otherwise accepting the dialog would raise no
        // question and the check of "asked" could not pass.
        QVERIFY(writeFile(target, "an older and much longer file, which is replaced whole by the save"));
        // Qt's own dialog asks, in a loop of its own, before it replaces the file the user chose.
        bool asked = false;
        // While the question is open, control stays inside fill() in a nested event loop, so no
        // statement after fill() could answer it. The timer is started first and keeps firing in
        // that loop, looking for the box every 20 milliseconds.
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                    // Boxes without a Yes button give null here and are left alone.
                    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                        asked = true;
                        yes->click();
                    }
                }
        });
        answer.start();
        fill(dialog, target);
        QTRY_COMPARE(contentsOf(target), bytes);
        // The bytes alone would also match if the old file had been overwritten without a
        // question.
        QVERIFY(asked);
        QVERIFY(!reviewPart::alert(*view));
    }

    // An empty title gives the file name the prefix "Nuvra", while the heading inside the Markdown
    // document falls back to "Meeting".
    void proposedNameOfAnUntitledMeeting() {
        MeetingSession session = meeting(QString());
        auto view = review(session);
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("saveTextButton")), Qt::LeftButton);
        QCOMPARE(proposedName(reviewPart::saveDialog(*view)),
                 QStringLiteral("Nuvra_Transcript_2025-03-04_091500.txt"));
        // Leaves the dialog without choosing a file, so this half of the test saves nothing.
        reviewPart::saveDialog(*view)->reject();

        // Without a start time, the stamp is the moment of the click.
        session.startTime.reset();
        view = review(session);
        // The expected stamp stops at the minute, because seconds can pass between this line and
        // the click.
        const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmm"));
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("saveMarkdownButton")),
                          Qt::LeftButton);
        QVERIFY(proposedName(reviewPart::saveDialog(*view))
                    .startsWith(QStringLiteral("Nuvra_Transcript_") + before));
    }

    // The dialog accepts a path in a folder that cannot be written to, so the failure shows up
    // only at the write. Just the fixed start of the message is compared; the reason after it is
    // left open.
    void aFailedWriteIsReported() {
        auto view = review(meeting(QStringLiteral("Retro")));
        QTemporaryDir scratch;
        const QString readOnly = readOnlyFolder(scratch);
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("saveMarkdownButton")),
                          Qt::LeftButton);
        fill(reviewPart::saveDialog(*view), readOnly + QStringLiteral("/transcript.md"));
        QTRY_VERIFY(reviewPart::alert(*view));
        QVERIFY2(reviewPart::alert(*view)->text().startsWith(QStringLiteral("Failed to save file: ")),
                 qPrintable(reviewPart::alert(*view)->text()));
        QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The user types "notes" and the save adds ".txt". Qt's dialog looks for a file under the
    // typed name, which does not exist, and so does not ask; the view has to put the question
    // itself once the final name is known.
    void anAddedExtensionThatReplacesAFileAsks() {
        auto view = review(meeting(QStringLiteral("Retro")));
        const QString target = m_folder.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeFile(target, "kept"));
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("saveTextButton")), Qt::LeftButton);
        fill(reviewPart::saveDialog(*view), m_folder.filePath(QStringLiteral("notes")));
        QMessageBox* question = nullptr;
        // The question appears some time after the dialog is accepted, so it is polled for. It is
        // searched below the view by object name, which tells it apart from a box of Qt's dialog.
        QTRY_VERIFY((question = view->findChild<QMessageBox*>(QStringLiteral("replaceFileQuestion"))));
        for (QAbstractButton* button : question->buttons())
            if (button->text() == QStringLiteral("Cancel"))
                QTest::mouseClick(button, Qt::LeftButton);
        // A single look would miss a write that comes a little later, so the old content has to
        // stay for 300 milliseconds.
        QVERIFY(test::holdsFor(300, [&] { return contentsOf(target) == QByteArray("kept"); }));
    }

    // A recording started (by the hot key, say) while the dialog is open replaces the review: the
    // dialog goes with it and nothing is written.
    void aRecordingStartedUnderTheDialogWritesNothing() {
        // This test needs the full content view instead of review(), because the change of phase
        // has to swap the screen, and with it destroy the review and its dialog.
        m_rig = std::make_unique<ContentViewRig>();
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, meeting(QStringLiteral("Retro")));
        auto content = m_rig->makeView();
        content->show();
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, Phase::review);
        auto* view = qobject_cast<PostMeetingView*>(test::phaseScreen(*content));
        QVERIFY(view);
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("saveMarkdownButton")),
                          Qt::LeftButton);
        // The QPointer turns null when the dialog is destroyed, which is what the wait below looks
        // for; a plain pointer would dangle.
        QPointer<QFileDialog> dialog = reviewPart::saveDialog(*view);
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString target = m_folder.filePath(QStringLiteral("under-the-dialog.md"));
        // The name is typed but not accepted. Had the closing dialog saved after all, this is the
        // file that would appear.
        name->setText(target);

        MeetingSession next;
        next.startTime = Date::now();
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, next);
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, Phase::recording);
        QTRY_VERIFY(!dialog);
        QVERIFY(test::holdsFor(300, [&] { return !QFile::exists(target); }));
    }
};

NUVRA_TEST(TranscriptSaveTest)
#include "TranscriptSaveTest.moc"
