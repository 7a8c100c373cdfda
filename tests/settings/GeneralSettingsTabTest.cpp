// The General tab over a settings store of the test's own: the meetings folder through the real
// folder dialog, the capture mode, the theme and the text size.
#include "NamedChild.h"
#include "SettingsRig.h"
#include "TestRunner.h"

#include "settings/ElidedPathLabel.h"
#include "settings/GeneralSettingsTab.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// The folder dialog the tab opened, once it is on screen.
QFileDialog* openedDialog(QWidget& window) {
    // Declared outside the lambda so that each poll can store what it finds and the caller gets
    // the pointer from the last one. The search is repeated because the dialog may be created some
    // time after the click.
    QFileDialog* dialog = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        dialog = window.findChild<QFileDialog*>(QStringLiteral("meetingsFolderDialog"));
        return dialog && dialog->isVisible();
    });
    // A dialog that was found but did not become visible in time counts as not opened, so a
    // caller's null check covers both failures.
    return shown ? dialog : nullptr;
}

} // namespace

// The tests of the tab each build a rig and a tab of their own, so no stored value passes from one
// to the next. A slot ending in _data supplies rows to the slot of the same name, which Qt Test
// then runs once per row.
class GeneralSettingsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missingDefaultFolderShowsNoFolderSelected() {
        SettingsRig rig;
        // The precondition for the texts below: a fresh store resolves to no folder at all.
        QVERIFY(!rig.settings->resolvedVaultURL());
        GeneralSettingsTab tab(rig.dependencies());
        QCOMPARE(namedChild<ElidedPathLabel>(tab, "folderLabel")->text(),
                 QStringLiteral("No folder selected"));
        // The colour is looked up through the label's own foreground role, because the label may
        // paint with a role other than WindowText. A missing folder is expected in the secondary
        // text colour, a chosen one in the primary.
        QCOMPARE(namedChild<ElidedPathLabel>(tab, "folderLabel")
                     ->palette()
                     .color(namedChild<ElidedPathLabel>(tab, "folderLabel")->foregroundRole()),
                 StyleKit::secondaryText(tab.palette()));
    }

    void choosingAFolderStoresItWithNoSubfolder() {
        SettingsRig rig;
        // A subfolder is stored first so that finding it empty later shows that the choice cleared
        // it.
        rig.settings->setMeetingsSubfolder(QStringLiteral("Context/Meetings"));
        QTemporaryDir chosen;
        GeneralSettingsTab tab(rig.dependencies());
        tab.resize(640, 520);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));

        QTest::mouseClick(namedChild<QPushButton>(tab, "chooseFolderButton"), Qt::LeftButton);
        QFileDialog* dialog = openedDialog(tab);
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Picked in the dialog's list, then confirmed with Return as a user would.
        dialog->setDirectory(QFileInfo(chosen.path()).absolutePath());
        // The dialog stands in the parent folder, so the chosen folder is an entry that can be
        // selected there.
        dialog->selectFile(chosen.path());
        // The name is one that Qt gives the line edit inside its own widget dialog, so the lookup
        // is checked before a key is sent to it.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QTest::keyClick(name, Qt::Key_Return);
        // A dialog that is merely hidden would still be found, so this waits until it is no longer
        // a child of the tab.
        QTRY_VERIFY(!tab.findChild<QFileDialog*>());

        QCOMPARE(rig.settings->vaultPath(), chosen.path());
        QCOMPARE(rig.settings->meetingsSubfolder(), QString());
        QCOMPARE(namedChild<ElidedPathLabel>(tab, "folderLabel")->text(), chosen.path());
        QCOMPARE(namedChild<ElidedPathLabel>(tab, "folderLabel")
                     ->palette()
                     .color(namedChild<ElidedPathLabel>(tab, "folderLabel")->foregroundRole()),
                 StyleKit::primaryText(tab.palette()));
        // What the next run reads.
        const auto reopened = rig.reopenedSettings();
        // The folder comes back as a directory URL, hence the slash at the end. With no subfolder
        // left, the meetings folder is the chosen folder itself.
        QCOMPARE(reopened->meetingsFolderURL()->toLocalFile(), chosen.path() + QLatin1Char('/'));
    }

    void cancellingTheDialogChangesNothing() {
        SettingsRig rig;
        GeneralSettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // The whole file is compared, not one key, so a change to any setting fails the test. It
        // is read after the tab is shown, which leaves only the dialog to account for a
        // difference.
        const QByteArray before = rig.scope.settingsFileContents();
        // Started from some other folder: with no folder chosen yet the dialog opens in the home
        // folder all the same.
        QTemporaryDir startedIn;
        const QString startFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(startedIn.path()));
        // The working directory belongs to the whole process, so it is put back even when a check
        // returns early. The guard is declared after the temporary folder and therefore runs
        // before that folder is removed.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(startFolder); });

        QTest::mouseClick(namedChild<QPushButton>(tab, "chooseFolderButton"), Qt::LeftButton);
        QFileDialog* dialog = openedDialog(tab);
        QVERIFY(dialog);
        // Both sides are made canonical, since the home folder may be reached through a symbolic
        // link.
        QCOMPARE(QFileInfo(dialog->directory().path()).canonicalFilePath(),
                 QFileInfo(QDir::homePath()).canonicalFilePath());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!tab.findChild<QFileDialog*>());
        QCOMPARE(rig.scope.settingsFileContents(), before);
        QCOMPARE(namedChild<ElidedPathLabel>(tab, "folderLabel")->text(),
                 QStringLiteral("No folder selected"));
    }

    void longPathKeepsItsStartAndEnd() {
        // The path below has 328 characters, 300 of them in one folder name, far more than two
        // lines of 200 pixels hold. The middle has to go while both ends stay.
        ElidedPathLabel label(2);
        const QString path = QStringLiteral("/home/someone/") + QString(300, QLatin1Char('x')) +
                             QStringLiteral("/the-end-of-it");
        label.setText(path);
        label.resize(200, 60);
        const QStringList lines = label.lines(label.width());
        QVERIFY(!lines.isEmpty() && lines.size() <= 2);
        // Joined with nothing between them, so an end that runs over a line break is still found.
        const QString shown = lines.join(QString());
        QVERIFY(shown.startsWith(QStringLiteral("/home/")));
        QVERIFY(shown.endsWith(QStringLiteral("the-end-of-it")));
        QVERIFY(shown.contains(QChar(0x2026)));
        // A short one is shown whole.
        label.setText(QStringLiteral("/tmp/a"));
        // One line and no ellipsis: the list must equal the path alone.
        QCOMPARE(label.lines(label.width()), QStringList{QStringLiteral("/tmp/a")});
    }

    // At any width a line ends after a folder separator or at a space: a folder's name is whole on
    // its line, or left out for the ellipsis, never split over two lines.
    void pathBreaksOnlyBetweenNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("maximumLines");
        // The same path is tried with two lines and with one, so the narrower limit has to leave
        // out more of it.
        QTest::newRow("two lines") << QStringLiteral("/home/someone/Documents/Notes/My Meetings") << 2;
        QTest::newRow("one line") << QStringLiteral("/home/someone/Documents/Notes/My Meetings") << 1;
        // Spaces inside folder names make both kinds of break possible, at a separator and at a
        // space.
        QTest::newRow("deep") << QStringLiteral("/media/someone/Backup Disk/Work/2026/Clients/Meeting Notes")
                              << 2;
    }

    void pathBreaksOnlyBetweenNames() {
        QFETCH(QString, path);
        QFETCH(int, maximumLines);
        // Splitting at spaces too makes "My Meetings" two entries, so a line may end between the
        // two words.
        const QStringList names = path.split(QRegularExpression(QStringLiteral("[/ ]")), Qt::SkipEmptyParts);
        ElidedPathLabel label(maximumLines);
        label.setText(path);
        const QFontMetrics metrics(label.font());
        // From the narrowest that holds the folder's own name beside the ellipsis, up to the whole path.
        const int narrowest =
            metrics.horizontalAdvance(QChar(0x2026) + QStringLiteral("/") + path.section(u'/', -1));
        // The extra 10 pixels take the loop past the width of the whole path, so the case with
        // nothing left out is covered as well as the shortened ones.
        for (int width = narrowest; width <= metrics.horizontalAdvance(path) + 10; width += 3) {
            const QStringList lines = label.lines(width);
            // Puts the width and the lines into the failure message, since one row tries many
            // widths.
            const QString where = QStringLiteral("%1 px: ").arg(width) + lines.join(QStringLiteral(" | "));
            QVERIFY2(!lines.isEmpty() && lines.size() <= maximumLines, qPrintable(where));
            // Whatever is left out, the last word of the path must still end the last line.
            QVERIFY2(lines.constLast().endsWith(names.constLast()), qPrintable(where));
            for (const QString& line : lines) {
                QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(where));
                // Each piece must be a complete name or the ellipsis alone. "Documents" passes,
                // while "Docu" or an ellipsis joined to "ments" matches nothing in the list.
                for (const QString& name :
                     line.split(QRegularExpression(QStringLiteral("[/ ]")), Qt::SkipEmptyParts))
                    QVERIFY2(names.contains(name) || name == QString(QChar(0x2026)), qPrintable(where));
            }
        }
    }

    // Both controls are driven in two directions: a click must reach the store, and a value set in
    // the store must move the checked button.
    void captureModeAndThemeWriteOnClicksAndFollowTheStore() {
        SettingsRig rig;
        QPalette applied;
        // The palette is kept in a local variable for the check below. Every mode but dark, system
        // included, gives the light one.
        rig.settings->setAppearanceApplier([&applied](AppearanceMode mode) {
            applied = mode == AppearanceMode::dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette();
        });
        GeneralSettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));

        // The buttons' ids in both groups are the enum values, which is why modes are cast to int
        // throughout.
        QCOMPARE(namedChild<QButtonGroup>(tab, "captureModeGroup")->checkedId(),
                 int(rig.settings->captureMode()));
        namedChild<QButtonGroup>(tab, "captureModeGroup")->button(int(CaptureMode::call))->click();
        QCOMPARE(rig.settings->captureMode(), CaptureMode::call);
        // The click left the mode at call, so setting memo makes the group move rather than stay
        // where it was.
        rig.settings->setCaptureMode(CaptureMode::memo);
        QCOMPARE(namedChild<QButtonGroup>(tab, "captureModeGroup")->checkedId(), int(CaptureMode::memo));

        QCOMPARE(namedChild<QButtonGroup>(tab, "themeGroup")->checkedId(), int(AppearanceMode::system));
        QStringList labels;
        // Gathered as a list, so the order of the segments is checked along with their words.
        for (QAbstractButton* segment : namedChild<QButtonGroup>(tab, "themeGroup")->buttons())
            labels << segment->text();
        QCOMPARE(labels,
                 (QStringList{QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")}));
        QTest::mouseClick(namedChild<QButtonGroup>(tab, "themeGroup")->button(int(AppearanceMode::dark)),
                          Qt::LeftButton);
        QCOMPARE(rig.settings->appearanceMode(), AppearanceMode::dark);
        QVERIFY(NuvraTheme::isDark(applied));
        rig.settings->setAppearanceMode(AppearanceMode::light);
        QCOMPARE(namedChild<QButtonGroup>(tab, "themeGroup")->checkedId(), int(AppearanceMode::light));
    }

    void percentText_data() {
        QTest::addColumn<double>("multiplier");
        QTest::addColumn<QString>("expected");
        // The range comes from the tab's own limits. The expected text is built from the whole
        // step, so step 8 gives 0.8 and "80%", and a percent lost in floating point would show.
        for (int step = GeneralSettingsTab::smallestTextStep; step <= GeneralSettingsTab::largestTextStep;
             ++step)
            QTest::addRow("step %d", step) << step / 10.0 << QString::number(step * 10) + QLatin1Char('%');
        // 1.159 is 115.9 percent: cutting gives 115 where rounding would give 116.
        QTest::newRow("truncated, not rounded") << 1.159 << QStringLiteral("115%");
        // The text states the stored value as it is; it is not held to the slider's largest step.
        QTest::newRow("stored out of range") << 2.0 << QStringLiteral("200%");
    }

    void percentText() {
        QFETCH(double, multiplier);
        QFETCH(QString, expected);
        QCOMPARE(GeneralSettingsTab::percentText(multiplier), expected);
    }

    void sliderStopsAtItsEndsAndStoresTheStep() {
        SettingsRig rig;
        GeneralSettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QSlider* slider = namedChild<QSlider>(tab, "textSizeSlider");
        // The slider counts in tenths, so 10 is a multiplier of 1.0, the value of a fresh store.
        QCOMPARE(slider->value(), 10);
        QCOMPARE(namedChild<QLabel>(tab, "textSizePercentLabel")->text(), QStringLiteral("100%"));

        slider->setFocus();
        // Home takes a slider to its minimum, here 8, which is stored as 0.8.
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(rig.settings->textSizeMultiplier(), 0.8);
        QCOMPARE(namedChild<QLabel>(tab, "textSizePercentLabel")->text(), QStringLiteral("80%"));
        // Already at the minimum, so one more step down must leave the value at 8.
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(slider->value(), 8);
        // Up a step at a time from the bottom lands on the tenths themselves, not on a sum of them.
        for (int step = 9; step <= 16; ++step) {
            // Eight presses go from 8 to 16, and the store is checked after each: 9 gives 0.9 and
            // 16 gives 1.6.
            QTest::keyClick(slider, Qt::Key_Right);
            QCOMPARE(rig.settings->textSizeMultiplier(), step / 10.0);
        }
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(slider->value(), 16);
        QCOMPARE(namedChild<QLabel>(tab, "textSizePercentLabel")->text(), QStringLiteral("160%"));
        // Read through a second settings object, so the last step must have reached the stored
        // file and not just the live object.
        QCOMPARE(rig.reopenedSettings()->textSizeMultiplier(), 1.6);
    }
};

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, as the next line
// does.
NUVRA_TEST(GeneralSettingsTabTest)
#include "GeneralSettingsTabTest.moc"
