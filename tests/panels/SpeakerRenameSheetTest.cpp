// The rename dialog on its own, shown as a sheet of a window and answered with keys and clicks.
#include "TestRunner.h"

#include "panels/SpeakerRenameSheet.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace nuvra;

namespace {

// The dialog over a window, and what it answered.
struct RenameDialog {
    QWidget owner;
    SpeakerRenameSheet* sheet = nullptr;
    QStringList renames;
    int cancels = 0;

    RenameDialog(const QString& speaker, const QString& currentName) {
        owner.resize(400, 300);
        owner.show();
        sheet = new SpeakerRenameSheet(
            &owner, speaker, currentName, [this](const QString& name) { renames.append(name); },
            [this] { ++cancels; });
        sheet->open();
    }
    QLineEdit* field() const { return sheet->findChild<QLineEdit*>(QStringLiteral("nameField")); }
    QPushButton* button(const char* name) const {
        return sheet->findChild<QPushButton*>(QLatin1String(name));
    }
};

} // namespace

class SpeakerRenameSheetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A label without a name of its own opens with an empty field (its placeholder showing) and
    // the button off; a named one opens with the name to edit.
    void opensWithTheNameToEdit_data() {
        QTest::addColumn<QString>("currentName");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no name yet") << QStringLiteral("Speaker 2") << QString() << false;
        QTest::newRow("named") << QStringLiteral("Dana") << QStringLiteral("Dana") << true;
    }

    void opensWithTheNameToEdit() {
        QFETCH(QString, currentName);
        QFETCH(QString, field);
        QFETCH(bool, enabled);
        RenameDialog dialog(QStringLiteral("Speaker 2"), currentName);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.sheet));
        QCOMPARE(dialog.field()->text(), field);
        QCOMPARE(dialog.field()->placeholderText(), QStringLiteral("Enter name"));
        QCOMPARE(dialog.button("renameButton")->isEnabled(), enabled);
        QCOMPARE(dialog.sheet->findChild<QLabel*>(QStringLiteral("currentNameLabel"))->text(),
                 QStringLiteral("Current: ") + currentName);
        auto* title = dialog.sheet->findChild<QLabel*>(QStringLiteral("renameTitle"));
        QCOMPARE(title->text(), QStringLiteral("Rename Speaker"));
        // The title is the field's label: a screen reader announces the field by it.
        QCOMPARE(title->buddy(), dialog.field());
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog.field())->text(QAccessible::Name),
                 QStringLiteral("Rename Speaker"));
        QCOMPARE(dialog.sheet->width(), SpeakerRenameSheet::sheetWidth);
    }

    // Return in the field answers once with the field as it stands, an empty one too; the
    // dialog's default button does not answer a second time.
    void returnInTheFieldRenamesOnce_data() {
        QTest::addColumn<QString>("currentName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("a new name") << QStringLiteral("Speaker 2") << QStringLiteral("Dana")
                                    << QStringLiteral("Dana");
        QTest::newRow("the name as it was") << QStringLiteral("Dana") << QString() << QStringLiteral("Dana");
        QTest::newRow("nothing typed") << QStringLiteral("Speaker 2") << QString() << QString();
        QTest::newRow("spaces, unchanged")
            << QStringLiteral("Speaker 2") << QStringLiteral("  ") << QStringLiteral("  ");
    }

    void returnInTheFieldRenamesOnce() {
        QFETCH(QString, currentName);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        RenameDialog dialog(QStringLiteral("Speaker 2"), currentName);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.sheet));
        QTest::keyClicks(dialog.field(), typed);
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        QCOMPARE(dialog.renames, QStringList{name});
        QCOMPARE(dialog.cancels, 0);
    }

    // The button takes any text but an empty one: spaces enable it and are passed on unchanged.
    void theRenameButton() {
        RenameDialog dialog(QStringLiteral("Speaker 3"), QStringLiteral("Speaker 3"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog.sheet));
        QPushButton* rename = dialog.button("renameButton");
        QTest::keyClick(dialog.field(), Qt::Key_Space);
        QVERIFY(rename->isEnabled());
        QTest::keyClick(dialog.field(), Qt::Key_Backspace);
        QVERIFY(!rename->isEnabled());
        QTest::mouseClick(rename, Qt::LeftButton);
        QVERIFY(dialog.renames.isEmpty());
        QTest::keyClicks(dialog.field(), QStringLiteral(" Lee "));
        QTest::mouseClick(rename, Qt::LeftButton);
        QCOMPARE(dialog.renames, QStringList{QStringLiteral(" Lee ")});
    }

    void escapeOrCancelAnswersCancel_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Cancel") << false;
    }

    void escapeOrCancelAnswersCancel() {
        QFETCH(bool, byEscape);
        RenameDialog dialog(QStringLiteral("Speaker 2"), QStringLiteral("Dana"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog.sheet));
        QTest::keyClicks(dialog.field(), QStringLiteral("x"));
        if (byEscape)
            QTest::keyClick(dialog.field(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.button("cancelButton"), Qt::LeftButton);
        QCOMPARE(dialog.cancels, 1);
        QVERIFY(dialog.renames.isEmpty());
        QVERIFY(!dialog.sheet->isVisible());
    }
};

NUVRA_TEST(SpeakerRenameSheetTest)
#include "SpeakerRenameSheetTest.moc"
