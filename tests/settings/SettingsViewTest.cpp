// The settings window: its six tabs in order over one settings store, stored values that no
// control can show written by none of them, and screenshots of every tab, light and dark.
#include "NamedChild.h"
#include "SettingsRig.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "core/ConsentStore.h"
#include "settings/AudioSettingsTab.h"
#include "settings/GeneralSettingsTab.h"
#include "settings/LiveChatDisclosureView.h"
#include "settings/SettingsView.h"
#include "ui/NuvraTheme.h"
#include "ui/Sheet.h"
#include "ui/ShortcutRecorderButton.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Where a widget shows in a grab of its window.
QRect liveSwitchArea(const QWidget* widget) {
    // The position is relative to the top-level window, so it fits a grab of that window only, at
    // one image pixel per widget unit.
    return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
}

// How far the ink of an area stands out: its most common colour is taken as its background, and the
// strongest contrast of any pixel against it is what a reader gets of the text or symbol there.
qreal liveSwitchInkContrast(const QImage& image, const QRect& area) {
    // Clipped because pixel() must not be asked for a position outside the image.
    const QRect inside = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Only a strictly higher count replaces the leader, so between equally common colours the
        // one met first in the hash's order is kept.
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    // Contrast runs from 1 for equal colours up to 21 for black on white. An area of a single
    // colour, or an empty one, therefore yields 1 and fails the callers' demand for 3.
    qreal strongest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        strongest = std::max(strongest, StyleKit::contrast(QColor(it.key()), QColor(background)));
    return strongest;
}

// The symbol of a radio button: before its words, at the start of its contents.
QRect liveSwitchRadioSymbol(const QRadioButton* button) {
    QStyleOptionButton option;
    // initFrom() takes over only what every widget has, such as rectangle, state and palette; the
    // text and the icon of the button have to be filled in by hand.
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect contents = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    const QSize side = button->iconSize();
    // The symbol sits at the left of the contents, centred in height. With contents in rows 0 to
    // 19 the centre is row 9, and a symbol 16 high starts at 9 - 8 = 1 and ends at row 16.
    const QRect symbol(contents.left(), contents.center().y() - side.height() / 2, side.width(),
                       side.height());
    // Moves the rectangle into window coordinates and widens it by one pixel at the sides and two
    // above and below, so that enough of the ground is counted along with the symbol.
    return symbol.translated(button->mapTo(button->window(), QPoint())).adjusted(-1, -2, 1, 2);
}

} // namespace

// Each test makes its own rig, so no stored value passes from one test or data row to the next.
// What they do share is the application itself, its palette and font, and whoever changes those
// has to put them back. A function ending in _data supplies the rows for the test of the same
// name.
class SettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any test has set a palette of its own.
    void initTestCase() { m_startPalette = QApplication::palette(); }
    // Qt Test calls this after every test and every data row, even when a failed check returned
    // early, so a dark palette does not reach the next one.
    void cleanup() { QApplication::setPalette(m_startPalette); }

    void showsTheSixTabsInOrderOnGeneral() {
        SettingsRig rig;
        SettingsView view(rig.dependencies());
        QTabWidget* tabs = namedChild<QTabWidget>(view, "settingsTabs");
        const QStringList titles{QStringLiteral("General"),      QStringLiteral("Audio"),
                                 QStringLiteral("AI"),           QStringLiteral("Shortcuts"),
                                 QStringLiteral("Integrations"), QStringLiteral("Privacy")};
        // Matched to the titles by position: a tab that is moved or added needs a change in both
        // lists.
        const QStringList symbols{
            QStringLiteral("gearshape"), QStringLiteral("waveform"), QStringLiteral("brain.head.profile"),
            QStringLiteral("keyboard"),  QStringLiteral("link"),     QStringLiteral("hand.raised")};
        // Must come before the loop, which uses the tab index on both lists; a mismatch returns
        // here, before an index could run past their end.
        QCOMPARE(tabs->count(), titles.size());
        for (int index = 0; index < tabs->count(); ++index) {
            QCOMPARE(tabs->tabText(index), titles[index]);
            // The symbol's name is read from the tab's page, while the check below makes sure that
            // the tab itself shows an icon.
            QCOMPARE(SymbolIcon::symbolOf(tabs->widget(index)), symbols[index]);
            QVERIFY(!tabs->tabIcon(index).isNull());
        }
        QCOMPARE(tabs->currentIndex(), 0);
        // The size at the start font; keepsEveryTabWholeAtALargeFont() demands more than this in
        // both directions.
        QCOMPARE(tabs->size(), QSize(640, 520));
    }

    // A label names its field: focus and a screen reader go from the one to the other, and the
    // field is announced with the label's words.
    void tiesEachLabelToItsField_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        // The capture mode and the theme are chosen with several buttons, but a label can have
        // only one buddy, so these two rows name the one button that stands for the group.
        QTest::newRow("capture mode")
            << QStringLiteral("Default Capture Mode") << QStringLiteral("callModeButton");
        QTest::newRow("theme") << QStringLiteral("Theme") << QStringLiteral("systemThemeButton");
        QTest::newRow("text size") << QStringLiteral("Text Size") << QStringLiteral("textSizeSlider");
        QTest::newRow("input device")
            << QStringLiteral("Input Device") << QStringLiteral("inputDevicePicker");
        QTest::newRow("silence") << QStringLiteral("Auto-stop after silence:")
                                 << QStringLiteral("silenceStepper");
        QTest::newRow("language") << QStringLiteral("Speech Recognition")
                                  << QStringLiteral("speechLanguagePicker");
        QTest::newRow("provider") << QStringLiteral("Provider") << QStringLiteral("providerPicker");
        QTest::newRow("base URL") << QStringLiteral("Base URL") << QStringLiteral("baseURLField");
        QTest::newRow("model") << QStringLiteral("Model") << QStringLiteral("modelPicker");
        // This field has no short title; the sentence that explains it is its label, and it must
        // match word for word.
        QTest::newRow("persona")
            << QStringLiteral("Describe your role and context so AI suggestions are tailored to you.")
            << QStringLiteral("personaField");
        QTest::newRow("hot key") << QStringLiteral("Toggle Recording") << QStringLiteral("hotkeyRecorder");
    }
    void tiesEachLabelToItsField() {
        QFETCH(QString, label);
        QFETCH(QString, field);
        SettingsRig rig;
        SettingsView view(rig.dependencies());
        QLabel* title = nullptr;
        // The text must match exactly, colon included. If several labels carry the same words, the
        // last one found is the one tested.
        for (QLabel* candidate : view.findChildren<QLabel*>()) {
            if (candidate->text() == label)
                title = candidate;
        }
        QVERIFY(title);
        auto* control = view.findChild<QWidget*>(field);
        QVERIFY(control);
        // The buddy is what Qt uses to pass the focus from the label to the field.
        QCOMPARE(title->buddy(), control);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
        QVERIFY(access);
        // Asks the field, not the label, which objects name it. Each relation pairs an interface
        // with its kind, so the label is found through the first half of the pair.
        const auto labels = access->relations(QAccessible::Label);
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [&](const auto& relation) { return relation.first->object() == title; }));
    }

    // Escape and Ctrl+W close the window, as they close desktop dialogs; while the shortcut recorder
    // listens, Escape only ends its listening.
    void closesWithEscapeAndCtrlW_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void closesWithEscapeAndCtrlW() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        SettingsRig rig;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The view is placed in a plain window, as a child, so the test can tell closing the
        // surrounding window from merely hiding the view. The layout gives the window ownership of
        // it, and the window goes before the rig whose parts the view uses.
        auto* view = new SettingsView(rig.dependencies());
        layout->addWidget(view);
        window.show();
        window.activateWindow();
        // Only an active window has a focus widget, and the key presses below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The recorder matters to Escape alone; the Ctrl+W row goes straight to closing.
        if (key == Qt::Key_Escape) {
            // Index 3 is the Shortcuts tab. The recorder has to be on the visible page to be
            // clicked.
            namedChild<QTabWidget>(*view, "settingsTabs")->setCurrentIndex(3);
            auto* recorder = view->findChild<ShortcutRecorderButton*>();
            QVERIFY(recorder);
            QTest::mouseMove(recorder);
            QTest::mouseClick(recorder, Qt::LeftButton);
            QVERIFY(recorder->isRecording());
            // The first Escape must be used up by the recorder: it stops listening and the window
            // stays open. The second one, below, closes the window.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                            Qt::Key_Escape);
            QVERIFY(!recorder->isRecording());
            QVERIFY(window.isVisible());
        }
        // Looked up again, because the end of the recording may have moved the focus. Without a
        // focus widget the key goes to the window itself.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(focus, Qt::Key(key), modifiers);
        // Tries again for a while, so closing may also happen in a later turn of the event loop.
        QTRY_VERIFY(!window.isVisible());
    }

    // Most rows store what a control cannot show as it is: beyond its range, between its steps, or
    // naming something that does not exist. A control that moves to the nearest value it has, say
    // from 45 seconds to a whole step, must not save that as if a person had chosen it. The last
    // two rows hold ordinary values, which must not be written again either.
    void openingEveryTabWritesNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("text size above the slider") << "textSizeMultiplier" << QVariant(2.0);
        QTest::newRow("text size below the slider") << "textSizeMultiplier" << QVariant(0.5);
        QTest::newRow("text size between steps") << "textSizeMultiplier" << QVariant(1.25);
        QTest::newRow("silence below the stepper") << "silenceStopSeconds" << QVariant(qint64(15));
        QTest::newRow("silence between steps") << "silenceStopSeconds" << QVariant(qint64(45));
        QTest::newRow("silence above the stepper") << "silenceStopSeconds" << QVariant(qint64(900));
        QTest::newRow("locale not offered") << "speechLanguage" << QVariant(QStringLiteral("xx-YY"));
        QTest::newRow("device not connected")
            << "selectedMicID" << QVariant(QStringLiteral("no-such-device"));
        QTest::newRow("hot key without a modifier it shows") << "hotkeyModifiers" << QVariant(qint64(1));
        QTest::newRow("hot key code without a name") << "hotkeyKeyCode" << QVariant(qint64(250));
        QTest::newRow("vault that is gone")
            << "vaultPathDisplay" << QVariant(QStringLiteral("/no/such/vault"));
        QTest::newRow("audio folder that is gone")
            << "audioStoragePath" << QVariant(QStringLiteral("/no/such"));
        QTest::newRow("dark appearance") << "appearanceMode" << QVariant(QStringLiteral("dark"));
        QTest::newRow("crash reports off") << "crashReportingEnabled" << QVariant(false);
    }

    void openingEveryTabWritesNothing() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        SettingsRig rig;
        UserDefaults defaults = rig.settings->defaults();
        defaults.set(key, stored);
        // The folder row and the sound switch read their neighbours too.
        defaults.set("audioRecordingEnabled", true);
        // The store as the next run reads it.
        rig.settings = rig.reopenedSettings();
        // Taken after the store has been reopened, so that only what the window does can make a
        // difference to the file.
        const QByteArray before = rig.scope.settingsFileContents();

        {
            // The inner block destroys the view before the file is compared, so anything written
            // while the window goes away is caught too.
            SettingsView view(rig.dependencies());
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QVERIFY(visitEveryTab(view));
        }
        // Comparing the bytes also catches a new key or a changed neighbour, which the check of
        // the one key below would miss.
        QCOMPARE(rig.scope.settingsFileContents(), before);
        QCOMPARE(rig.settings->defaults().object(key), stored);
    }

    // The appearance changed in the open window through its own Theme control, clicked as a person
    // does: the window's baked colours (style sheets, tinted symbols, set text colours) are made anew,
    // and the theme's segments, the capture-mode symbols and the AI tab's privacy note read at least
    // 3 to 1 in the pixels of the window, on tabs that were hidden during the change too.
    void liveThemeSwitchKeepsTheWindowReadable_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("dark-to-light") << int(AppearanceMode::dark) << int(AppearanceMode::light);
        QTest::newRow("light-to-dark") << int(AppearanceMode::light) << int(AppearanceMode::dark);
        // Starts and ends dark, so the click picks the segment already chosen. It shows that a
        // window opened dark is readable without any change.
        QTest::newRow("dark-start") << int(AppearanceMode::dark) << int(AppearanceMode::dark);
    }

    void liveThemeSwitchKeepsTheWindowReadable() {
        QFETCH(int, from);
        QFETCH(int, to);
        SettingsRig rig;
        // What the application's appearance applier does with the mode.
        rig.settings->setAppearanceApplier([](AppearanceMode mode) {
            QApplication::setPalette(mode == AppearanceMode::dark ? NuvraTheme::darkPalette()
                                                                  : NuvraTheme::lightPalette());
        });
        // The applier is in place before the mode is set, and the view is built last, so the
        // window makes its first colours under the starting mode.
        rig.settings->setAppearanceMode(AppearanceMode(from));
        SettingsView view(rig.dependencies());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Every tab is shown before the switch, so the hidden pages already hold colours of the
        // old appearance. Pages first shown afterwards would prove nothing about being made anew.
        QVERIFY(visitEveryTab(view));
        namedChild<QTabWidget>(view, "settingsTabs")->setCurrentIndex(0);
        auto* general = view.findChild<GeneralSettingsTab*>();
        QVERIFY(general);
        QCoreApplication::processEvents();

        // The ids in the theme group are the values of AppearanceMode, so the wanted mode finds
        // its own button. The same ids must hold for this test to click the right one.
        press(namedChild<QButtonGroup>(*general, "themeGroup")->button(to));
        QCOMPARE(int(rig.settings->appearanceMode()), to);
        QCOMPARE(NuvraTheme::isDark(QApplication::palette()), to == int(AppearanceMode::dark));
        // Waits for the new appearance to be in place before the first grab; the pixels could
        // otherwise still show the old colours.
        QVERIFY(test::appearanceApplied());

        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        QImage image = view.grab().toImage();
        QVERIFY(image.save(QStringLiteral("%1/settings-live-%2-general.png").arg(folder, tag), "PNG"));
        // Guards the measurements that follow: they use widget positions as pixel positions, which
        // holds only while the grab has one pixel for each unit of the view.
        QCOMPARE(image.size(), view.size());
        for (QAbstractButton* segment : namedChild<QButtonGroup>(*general, "themeGroup")->buttons()) {
            // Leaves out two pixels along each edge, so that a strong border cannot pass for
            // readable words.
            const qreal contrast =
                liveSwitchInkContrast(image, liveSwitchArea(segment).adjusted(2, 2, -2, -2));
            QVERIFY2(contrast >= 3, qPrintable(QStringLiteral("%1: %2").arg(segment->text()).arg(contrast)));
        }
        for (QAbstractButton* mode : namedChild<QButtonGroup>(*general, "captureModeGroup")->buttons()) {
            // The symbols are measured on their own, because the words beside them could have
            // enough contrast while a symbol tinted for the old appearance has not.
            auto* radio = qobject_cast<QRadioButton*>(mode);
            QVERIFY(radio);
            const qreal contrast = liveSwitchInkContrast(image, liveSwitchRadioSymbol(radio));
            QVERIFY2(contrast >= 3,
                     qPrintable(QStringLiteral("%1 symbol: %2").arg(mode->text()).arg(contrast)));
        }

        QString unreadable = unreadableIndicator(*general, image);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable));

        QTabBar* bar = namedChild<QTabWidget>(view, "settingsTabs")->tabBar();
        // The audio tab's check boxes, unchecked ones among them.
        const QPoint audioTab = bar->tabRect(1).center();
        // Clicks the bar as a person would. The tab was hidden during the switch, so its first
        // grab shows whether hidden pages were brought up to date.
        QTest::mouseMove(bar, audioTab);
        QTest::mouseClick(bar, Qt::LeftButton, {}, audioTab);
        QTRY_COMPARE(namedChild<QTabWidget>(view, "settingsTabs")->currentIndex(), 1);
        QCoreApplication::processEvents();
        image = view.grab().toImage();
        QVERIFY(image.save(QStringLiteral("%1/settings-live-%2-audio.png").arg(folder, tag), "PNG"));
        QWidget* audio = namedChild<QTabWidget>(view, "settingsTabs")->currentWidget();
        // unreadableIndicator() returns an empty text when it finds nothing to check, so without
        // this a page lacking check boxes would pass.
        QVERIFY(!audio->findChildren<QCheckBox*>().isEmpty());
        unreadable = unreadableIndicator(*audio, image);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable));

        const QPoint aiTab = bar->tabRect(2).center();
        QTest::mouseMove(bar, aiTab);
        QTest::mouseClick(bar, Qt::LeftButton, {}, aiTab);
        QTRY_COMPARE(namedChild<QTabWidget>(view, "settingsTabs")->currentIndex(), 2);
        QCoreApplication::processEvents();
        image = view.grab().toImage();
        QVERIFY(image.save(QStringLiteral("%1/settings-live-%2-ai.png").arg(folder, tag), "PNG"));
        for (const QString& part : {QStringLiteral("noticeText"), QStringLiteral("noticeSymbol")}) {
            auto* label = view.findChild<QLabel*>(part);
            // A hidden label still has a position and a size, and the pixels measured there would
            // belong to something else.
            QVERIFY(label && label->isVisible());
            const qreal contrast = liveSwitchInkContrast(image, liveSwitchArea(label));
            QVERIFY2(contrast >= 3, qPrintable(QStringLiteral("%1: %2").arg(part).arg(contrast)));
        }
    }

    // At a large application font the window grows with its text: every tab's form keeps its width
    // inside the page, no word is cut off, and the tab titles all fit the bar.
    void keepsEveryTabWholeAtALargeFont() {
        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        const QFont startFont = QApplication::font();
        // A failed check returns from the test at once, and cleanup() restores only the palette,
        // so the guard is what brings the font back for later tests.
        const auto restore = qScopeGuard([&] { QApplication::setFont(startFont); });
        QFont large = startFont;
        large.setPixelSize(22);
        // Set before any view exists, so that the window works out its size from the large font.
        QApplication::setFont(large);
        SettingsRig rig;
        recordRecordingConsent(rig.settings->defaults());
        acknowledgeLiveChat(rig.settings->defaults());
        rig.settings->setAudioRecordingEnabled(true);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
            // Built anew for each appearance, after the palette is set, while the rig and its
            // stored values stay the same.
            SettingsView view(rig.dependencies());
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QVERIFY(visitEveryTab(view));
            QTabWidget* tabs = namedChild<QTabWidget>(view, "settingsTabs");
            QCOMPARE(tabs->size(), SettingsView::tabAreaSize(large));
            // The comparison above would still hold if tabAreaSize() took no notice of the font;
            // this one asks for real growth over 640 by 520.
            QVERIFY(tabs->width() > 640 && tabs->height() > 520);
            QTabBar* bar = tabs->tabBar();
            // right() is the last pixel inside the rectangle, so in a bar 700 wide the last tab
            // may end at 699 at most. Beyond that the titles would no longer all be in view.
            QVERIFY2(bar->tabRect(bar->count() - 1).right() < bar->width(),
                     qPrintable(QString::number(bar->tabRect(bar->count() - 1).right())));
            for (int index = 0; index < tabs->count(); ++index) {
                tabs->setCurrentIndex(index);
                QCoreApplication::processEvents();
                const QString tab = tabs->tabText(index);
                auto* page = qobject_cast<QScrollArea*>(tabs->widget(index));
                QVERIFY(page);
                QWidget* form = page->widget();
                // A form wider than the viewport would have to be scrolled sideways to be read.
                QVERIFY2(form->width() <= page->viewport()->width(),
                         qPrintable(QStringLiteral("%1: form %2 wide in %3")
                                        .arg(tab)
                                        .arg(form->width())
                                        .arg(page->viewport()->width())));
                for (QWidget* part : form->findChildren<QWidget*>()) {
                    // Asks whether the part would show if its form did, which leaves out parts
                    // that are hidden on purpose and may have no useful position.
                    if (!part->isVisibleTo(form))
                        continue;
                    const QRect area(part->mapTo(form, QPoint()), part->size());
                    // Positions are taken relative to the form however deeply the part is nested.
                    // In a form 600 wide, a part at 0 with width 600 ends at 599 and passes; one
                    // pixel more fails.
                    QVERIFY2(
                        area.left() >= 0 && area.right() < form->width(),
                        qPrintable(QStringLiteral("%1: %2 at %3..%4 of %5")
                                       .arg(tab, part->objectName() + u' ' + part->metaObject()->className())
                                       .arg(area.left())
                                       .arg(area.right())
                                       .arg(form->width())));
                    const auto* label = qobject_cast<const QLabel*>(part);
                    // Only plain labels of one line can be measured this way: a wrapping label
                    // breaks its text over several lines, and the markup of rich text would be
                    // counted as if it were visible.
                    if (label && !label->wordWrap() && !label->text().isEmpty() &&
                        label->textFormat() != Qt::RichText) {
                        // The contents rectangle leaves out frame and margins, so it is the room
                        // the words really have.
                        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                                     label->contentsRect().width(),
                                 qPrintable(tab + QStringLiteral(": ") + label->text()));
                    }
                    const auto* button = qobject_cast<const QAbstractButton*>(part);
                    if (button && !button->text().isEmpty()) {
                        // A button's own minimum covers its text together with icon and frame, so
                        // a narrower button would cut something off.
                        QVERIFY2(button->width() >= button->minimumSizeHint().width(),
                                 qPrintable(tab + QStringLiteral(": ") + button->text()));
                    }
                }
                const QString name =
                    QStringLiteral("%1/settings-large-%2-%3.png")
                        .arg(folder, tab.toLower(), dark ? QStringLiteral("dark") : QStringLiteral("light"));
                QVERIFY(view.grab().save(name, "PNG"));
            }
        }
    }

    // Pictures for a person to look at: apart from the tabs loading, the test checks only that
    // each one can be written. Both appearances use the same rig, so they show the same stored
    // values.
    void screenshots() {
        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        SettingsRig rig;
        recordRecordingConsent(rig.settings->defaults());
        acknowledgeLiveChat(rig.settings->defaults());
        rig.settings->setAudioRecordingEnabled(true);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
            const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            SettingsView view(rig.dependencies());
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // Waits for devices, keys and models, so that no picture shows a page that is still
            // being filled.
            QVERIFY(visitEveryTab(view));
            for (int index = 0; index < namedChild<QTabWidget>(view, "settingsTabs")->count(); ++index) {
                namedChild<QTabWidget>(view, "settingsTabs")->setCurrentIndex(index);
                QCoreApplication::processEvents();
                const QString name = namedChild<QTabWidget>(view, "settingsTabs")->tabText(index).toLower();
                QVERIFY(view.grab().save(QStringLiteral("%1/settings-%2-%3.png").arg(folder, name, scheme),
                                         "PNG"));
            }
            // The disclosure is a window of its own and not one of the tabs, so it is built, sized
            // and shown separately under the same palette.
            LiveChatDisclosureView disclosure(displayName(rig.settings->aiProvider()), false, {},
                                              rig.settings->defaults());
            disclosure.resize(560, 520);
            disclosure.show();
            QVERIFY(QTest::qWaitForWindowExposed(&disclosure));
            QVERIFY(disclosure.grab().save(
                QStringLiteral("%1/live-chat-disclosure-%2.png").arg(folder, scheme), "PNG"));
        }
    }

private:
    QPalette m_startPalette;
};

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included here, after the declaration.
NUVRA_TEST(SettingsViewTest)
#include "SettingsViewTest.moc"
