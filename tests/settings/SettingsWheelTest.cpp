// The mouse wheel over the settings window's value controls, turned on the session's X server with
// xdotool: over a control without the focus it scrolls the page and changes nothing; once a click
// has given the control the focus, the wheel changes it.
#include "NamedChild.h"
#include "SettingsRig.h"
#include "TestRunner.h"
#include "XServerInput.h"

#include "settings/AudioSettingsTab.h"
#include "settings/SettingsTabPage.h"
#include "settings/SettingsView.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using nuvra::test::xserver::runXdotool;

namespace {

// The pointer comes to rest at the point of the widget, and the application has seen it arrive.
QString pointAt(QWidget* widget, QPoint point) {
    const QPoint global = widget->mapToGlobal(point);
    const QString failure =
        runXdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    if (!failure.isEmpty())
        return failure;
    // The cursor position alone would show just that the pointer moved on the X server;
    // underMouse() turns true when the widget has had its enter event, so both are waited for.
    if (!QTest::qWaitFor([&] { return QCursor::pos() == global && widget->underMouse(); }, 5000))
        return QStringLiteral("the pointer did not arrive");
    return {};
}

// Runs xdotool and waits until the application has taken an event of the kind it makes.
QString runXdotoolUntil(const QStringList& arguments, QEvent::Type made) {
    // Sits on the application object and so sees events on their way to the widgets. It notes the
    // wanted type and lets the event go on, since the base eventFilter() returns false. Once set,
    // seen stays set whatever events follow.
    class Watch : public QObject {
    public:
        explicit Watch(QEvent::Type type)
            : m_type(type) {}
        bool seen = false;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            seen |= event->type() == m_type;
            return QObject::eventFilter(watched, event);
        }

    private:
        QEvent::Type m_type;
    } watch(made);
    // Installed before xdotool starts, so an event delivered while it is still running is not
    // missed. There is no early return between here and the removal, so the filter is taken off
    // after a failure too.
    QCoreApplication::instance()->installEventFilter(&watch);
    QString failure = runXdotool(arguments);
    if (failure.isEmpty() && !QTest::qWaitFor([&watch] { return watch.seen; }, 10000))
        failure = QStringLiteral("the application did not get what xdotool did");
    QCoreApplication::instance()->removeEventFilter(&watch);
    return failure;
}

// One notch of the wheel, down or up.
QString turnWheel(bool down) {
    // X reports the wheel as mouse buttons: 4 is a notch up and 5 a notch down. Qt turns them into
    // a wheel event, which is what is waited for.
    return runXdotoolUntil({QStringLiteral("click"), down ? QStringLiteral("5") : QStringLiteral("4")},
                           QEvent::Wheel);
}

// Waits for the release, the last event of a click, so the press has been dealt with by then.
QString click() {
    return runXdotoolUntil({QStringLiteral("click"), QStringLiteral("1")}, QEvent::MouseButtonRelease);
}

// The three kinds valueOf() can read; a kind added here needs a branch there as well.
bool isValueControl(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QSlider*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}

// The value as text, so that one comparison serves all kinds: a combo box at its third entry gives
// "2". The widget must have passed isValueControl() or an equal check, because whatever is neither
// a combo box nor a slider is cast to a spin box unchecked.
QString valueOf(const QWidget* widget) {
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return QString::number(box->currentIndex());
    if (const auto* slider = qobject_cast<const QSlider*>(widget))
        return QString::number(slider->value());
    return static_cast<const QAbstractSpinBox*>(widget)->text();
}

QString describe(const QWidget* widget) {
    return QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
}

// Where a click gives the control the focus without changing it: a slider's handle, a stepper's
// text.
QPoint focusPoint(QWidget* widget) {
    // A press on the groove would move the slider, so the style is asked where the handle lies.
    // The option is filled by hand because QSlider's own initStyleOption() is protected.
    if (auto* slider = qobject_cast<QSlider*>(widget)) {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        option.upsideDown = slider->invertedAppearance();
        option.tickPosition = slider->tickPosition();
        option.subControls = QStyle::SC_SliderHandle;
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    }
    // The middle of the text field keeps clear of the step buttons, which would change the value.
    // The field is a child of the stepper, so its geometry is already in the stepper's
    // coordinates.
    if (auto* stepper = qobject_cast<QAbstractSpinBox*>(widget))
        return stepper->findChild<QLineEdit*>()->geometry().center();
    return widget->rect().center();
}

// The settings window on screen with its tabs visited, ready for real input. Failures end in
// qFatal because a QVERIFY would return from the constructor alone and let the test run on.
class ShownSettings {
public:
    ShownSettings()
        : view(rig.dependencies()) {
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("The settings window was not shown");
        view.activateWindow();
        if (!visitEveryTab(view))
            qFatal("The input devices were not listed");
    }

    // Declared before the view, which is built from its dependencies: members are made in this
    // order and destroyed in reverse, so the rig outlives the view.
    SettingsRig rig;
    SettingsView view;
};

} // namespace

class SettingsWheelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this first, and a failure here keeps the tests below from running.
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "needs xdotool");
    }

    // Goes through the visible value controls of each tab and turns the wheel once over each.
    // Value, focus and settings file must stay as they were, while the page moves if it can.
    void theWheelOverAnUnfocusedControlScrollsThePage() {
        ShownSettings settings;
        QTabWidget* tabs = namedChild<QTabWidget>(settings.view, "settingsTabs");
        const QByteArray stored = settings.rig.scope.settingsFileContents();
        int tried = 0;
        for (int index = 0; index < tabs->count(); ++index) {
            tabs->setCurrentIndex(index);
            auto* page = qobject_cast<SettingsTabPage*>(tabs->widget(index));
            QVERIFY(page);
            QCoreApplication::processEvents();
            for (QWidget* control : page->widget()->findChildren<QWidget*>()) {
                if (!isValueControl(control) || !control->isVisible())
                    continue;
                // Brings the control into view with 60 pixels to spare above and below. The scroll
                // position is read after this, so that the later comparison sees the wheel's
                // movement and not this one.
                page->ensureWidgetVisible(control, 0, 60);
                QCoreApplication::processEvents();
                QScrollBar* scroll = page->verticalScrollBar();
                const int scrolled = scroll->value();
                const QString value = valueOf(control);
                QVERIFY2(!control->hasFocus(), qPrintable(describe(control)));
                const QString failure = pointAt(control, control->rect().center());
                QVERIFY2(failure.isEmpty(), qPrintable(failure));
                // The wheel goes to whatever window is under the pointer, so a foreign window on
                // top would make the checks below meaningless.
                QWidget* underPointer = QApplication::widgetAt(QCursor::pos());
                QVERIFY2(underPointer && underPointer->window() == &settings.view,
                         "another window lies under the pointer");
                // Turns towards where there is room: at 0 of 300 the wheel goes down, at 300 of
                // 300 it goes up. A page that fits has a maximum of 0 and cannot scroll, so the
                // check of the position below is left out for it.
                QVERIFY2(turnWheel(scrolled < scroll->maximum()).isEmpty(), "xdotool");
                QCOMPARE(valueOf(control), value);
                QVERIFY2(!control->hasFocus(), qPrintable(describe(control)));
                if (scroll->maximum() > 0)
                    QVERIFY2(scroll->value() != scrolled, qPrintable(describe(control)));
                QCOMPARE(settings.rig.scope.settingsFileContents(), stored);
                ++tried;
            }
        }
        // The speech language, provider, interval, input device, silence and text size at least.
        QVERIFY2(tried >= 6, qPrintable(QString::number(tried)));
    }

    // The names are given to inherits(), which also accepts subclasses, so the stepper row matches
    // any kind of spin box.
    void theWheelChangesAControlAClickFocused_data() {
        QTest::addColumn<QString>("type");
        QTest::newRow("combo box") << QStringLiteral("QComboBox");
        QTest::newRow("slider") << QStringLiteral("QSlider");
        QTest::newRow("stepper") << QStringLiteral("QAbstractSpinBox");
    }
    void theWheelChangesAControlAClickFocused() {
        QFETCH(QString, type);
        ShownSettings settings;
        QTabWidget* tabs = namedChild<QTabWidget>(settings.view, "settingsTabs");
        QWidget* control = nullptr;
        SettingsTabPage* page = nullptr;
        // Stops at the first match. The break leaves the inner loop and !control ends the outer
        // one before the index moves on, so the control's tab stays current and page is the one
        // that holds it.
        for (int index = 0; index < tabs->count() && !control; ++index) {
            tabs->setCurrentIndex(index);
            page = qobject_cast<SettingsTabPage*>(tabs->widget(index));
            QCoreApplication::processEvents();
            for (QWidget* widget : page->widget()->findChildren<QWidget*>()) {
                if (widget->inherits(type.toLatin1().constData()) && widget->isVisible() &&
                    widget->isEnabled()) {
                    // A value the wheel can move away from, whichever way it turns.
                    if (auto* box = qobject_cast<QComboBox*>(widget); box && box->count() < 2)
                        continue;
                    control = widget;
                    break;
                }
            }
        }
        QVERIFY2(control, qPrintable(type));
        page->ensureWidgetVisible(control, 0, 60);
        QCoreApplication::processEvents();
        const QByteArray stored = settings.rig.scope.settingsFileContents();

        // A click focuses a control only in the active window; a test beside this one may have
        // raised a window of its own on the shared display.
        control->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(control->window(), 10000));
        QString failure = pointAt(control, focusPoint(control));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(click().isEmpty(), "xdotool");
        if (auto* box = qobject_cast<QComboBox*>(control)) {
            // The click opened the list; Escape closes it with the focus left on the box.
            QTRY_VERIFY(box->view()->isVisible());
            // Plain runXdotool() is enough here, as the next line waits for the list to close.
            QVERIFY(runXdotool({QStringLiteral("key"), QStringLiteral("Escape")}).isEmpty());
            QTRY_VERIFY(!box->view()->isVisible());
        }
        QTRY_VERIFY2(control->hasFocus(), qPrintable(describe(control)));
        // Read after the click, so the later change can be put down to the wheel; the unchanged
        // file shows that the click itself stored nothing.
        const QString value = valueOf(control);
        QCOMPARE(settings.rig.scope.settingsFileContents(), stored);

        failure = pointAt(control, control->rect().center());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // A control at the end of its range cannot move one way: a box of two entries at index 1
        // stays there on a notch down, but goes to 0 on a notch up. So the other direction is
        // tried before failing.
        QVERIFY2(turnWheel(true).isEmpty(), "xdotool");
        if (valueOf(control) == value)
            QVERIFY2(turnWheel(false).isEmpty(), "xdotool");
        QVERIFY2(valueOf(control) != value, qPrintable(describe(control)));
        // Retried, since the file may be written later than the control changes.
        QTRY_VERIFY(settings.rig.scope.settingsFileContents() != stored);
    }
};

NUVRA_TEST(SettingsWheelTest)
#include "SettingsWheelTest.moc"
