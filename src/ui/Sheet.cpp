#include "ui/Sheet.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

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
        dialog->open();
        // Qt places a dialog before it has taken its size (a message box sizes itself as it shows),
        // so it would sit off the middle of its window: it is centred again at its final size.
        QWidget* const owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible())
            return;
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        dialog->move(frame.topLeft());
    });
}

void Sheet::reject() {
    if (m_dismissible)
        QDialog::reject();
}

} // namespace nuvra
