#include "ui/Sheet.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace nuvra {

namespace {

// Waits on a window for its first exposure, then runs the work; goes with its context.
class RunOnExposure : public QObject {
public:
    RunOnExposure(QWindow* window, QObject* context, std::function<void()> run)
        : QObject(context)
        , m_window(window)
        , m_run(std::move(run)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            // Not from inside the window's own exposure.
            QTimer::singleShot(0, parent(), std::move(m_run));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWindow> m_window;
    std::function<void()> m_run;
};

// What a person does to a widget. Leaving (Leave, HoverLeave, DragLeave) passes, so that nothing
// stays lit under a pointer that went onto the sheet.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// Keeps a sheet's window content from the user while the sheet is up, as window modality keeps the
// whole window: the window's menu bar, which modality would take too, stays free, so the commands
// that do not touch the content (other windows, Quit) are there with the pointer.
class ContentHold : public QObject {
public:
    ContentHold(Sheet* sheet, QWidget* content)
        : QObject(sheet)
        , m_sheet(sheet)
        , m_content(content) {
        sheet->installEventFilter(this);
    }

    ~ContentHold() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_sheet) {
            if (event->type() == QEvent::Show) {
                qApp->installEventFilter(this);
                reclaimSoon();
            } else if (event->type() == QEvent::Hide) {
                qApp->removeEventFilter(this);
            }
            return false;
        }
        if (!m_content)
            return false;
        if (event->type() == QEvent::WindowActivate && watched == m_content->window()) {
            reclaimSoon();
            return false;
        }
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            if (event->type() == QEvent::Show) {
                connect(menu, &QMenu::triggered, this, &ContentHold::menuChose, Qt::UniqueConnection);
            } else if (event->type() == QEvent::Hide) {
                // A menu that closes without a choice gives the keyboard back to the sheet; a chosen
                // command (it is triggered right after its menu closes) may have brought its own
                // window forward, which keeps it.
                m_menuChose = false;
                QTimer::singleShot(0, this, [this] {
                    if (!m_menuChose)
                        reclaim();
                });
            }
            return false;
        }
        return isUserInput(event->type()) && isHeld(watched);
    }

private:
    bool holds(const QWidget* widget) const {
        return widget && (widget == m_content || m_content->isAncestorOf(widget));
    }

    bool isHeld(QObject* target) const {
        if (target->isWidgetType())
            return holds(static_cast<QWidget*>(target));
        // Shortcuts of the content answer the keys when its window is active, which a click on the
        // window's frame can make it for a moment.
        if (auto* shortcut = qobject_cast<QShortcut*>(target))
            return holds(qobject_cast<QWidget*>(shortcut->parent()));
        if (auto* action = qobject_cast<QAction*>(target)) {
            const QList<QObject*> users = action->associatedObjects();
            // The menu bar's actions are shared with the content's buttons: they stay the user's.
            return !users.isEmpty() && std::all_of(users.begin(), users.end(), [this](QObject* user) {
                return user->isWidgetType() && holds(static_cast<QWidget*>(user));
            });
        }
        return false;
    }

    void menuChose() { m_menuChose = true; }

    // After the activation has settled: the click that made the window active may be opening a menu
    // of its menu bar, which keeps the keyboard while it is open.
    void reclaimSoon() { QTimer::singleShot(0, this, &ContentHold::reclaim); }

    void reclaim() {
        QWidget* const window = m_content ? m_content->window() : nullptr;
        if (!m_sheet->isVisible() || !window || QApplication::activeWindow() != window ||
            QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return;
        m_sheet->raise();
        m_sheet->activateWindow();
    }

    Sheet* m_sheet;
    QPointer<QWidget> m_content;
    bool m_menuChose = false;
};

} // namespace

Sheet::Sheet(QWidget* owner, bool dismissible)
    : QDialog(owner)
    , m_dismissible(dismissible) {
    setWindowModality(Qt::WindowModal);
    if (!dismissible)
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                       ~Qt::WindowCloseButtonHint);
}

Sheet* Sheet::around(QWidget* content, QWidget* owner, bool dismissible) {
    auto* sheet = new Sheet(owner, dismissible);
    sheet->setObjectName(content->objectName().isEmpty() ? QStringLiteral("sheet")
                                                         : content->objectName() + QStringLiteral("Sheet"));
    if (owner)
        sheet->setWindowTitle(owner->window()->windowTitle());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return sheet;
}

void Sheet::holdOnly(QWidget* content) {
    if (m_heldContent || !content)
        return;
    m_heldContent = content;
    setWindowModality(Qt::NonModal);
    new ContentHold(this, content);
}

void Sheet::whenOnScreen(QWidget* owner, QObject* context, std::function<void()> run) {
    QWidget* const top = owner ? owner->window() : nullptr;
    QWindow* const window = top ? top->windowHandle() : nullptr;
    if (!top || !top->isVisible() || !window || window->isExposed()) {
        run();
        return;
    }
    new RunOnExposure(window, context, std::move(run));
}

void Sheet::openOverOwner(QDialog* dialog) {
    whenOnScreen(dialog->parentWidget(), dialog, [dialog] {
        // open() would make it modal to the whole window again.
        const auto* sheet = qobject_cast<const Sheet*>(dialog);
        if (sheet && sheet->heldContent()) {
            dialog->show();
            // As a modal dialog does when it comes up: the sheet asks for the user's answer.
            dialog->activateWindow();
        } else {
            dialog->open();
        }
        // Qt places a dialog before it has taken its size (a message box sizes itself as it shows),
        // so it would sit off the middle of its window: it is centred again at its final size.
        QWidget* const owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible())
            return;
        QRect frame = dialog->frameGeometry();
        QWidget* const held = sheet ? sheet->heldContent() : nullptr;
        if (held && held->isVisible()) {
            // Over the content it is about, and never over the menu bar it leaves free.
            const QRect content(held->mapToGlobal(QPoint()), held->size());
            frame.moveCenter(content.center());
            if (frame.top() < content.top())
                frame.moveTop(content.top());
        } else {
            frame.moveCenter(owner->frameGeometry().center());
        }
        dialog->move(frame.topLeft());
    });
}

void Sheet::reject() {
    if (m_dismissible)
        QDialog::reject();
}

} // namespace nuvra
