#include "ui/WindowDirectory.h"

#include "ui/UiLog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace nuvra {

namespace {

const ComponentLog console = uiLog("WindowDirectory");

constexpr std::array everyAppWindow{AppWindow::compact, AppWindow::meetingHistory, AppWindow::settings};

QRect screenAvailableGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

} // namespace

WindowDirectory::WindowDirectory(QObject* parent)
    : QObject(parent) {}

WindowDirectory::~WindowDirectory() {
    // The windows hold references to what the application made them over (the session manager, the
    // settings, the library), which may go right after this object; they must not outlive it.
    for (Entry& each : m_entries) {
        if (!each.widget)
            continue;
        each.widget->removeEventFilter(this);
        disconnect(each.widget, nullptr, this, nullptr);
        delete each.widget.data();
    }
}

QString WindowDirectory::identifier(AppWindow window) {
    switch (window) {
    case AppWindow::compact:
        return QStringLiteral("compact");
    case AppWindow::meetingHistory:
        return QStringLiteral("meeting-history");
    case AppWindow::settings:
        return QStringLiteral("settings");
    }
    return {};
}

void WindowDirectory::setMaker(AppWindow window, Maker maker) {
    entry(window).maker = std::move(maker);
}

void WindowDirectory::open(AppWindow window) {
    Entry& found = entry(window);
    QWidget* widget = found.widget.data();
    const bool made = !widget;
    if (made) {
        widget = found.maker ? found.maker() : nullptr;
        if (!widget) {
            console.warning().noquote() << "No window is made for" << identifier(window);
            return;
        }
        widget->setObjectName(identifier(window));
        found.widget = widget;
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, [this, window] { refresh(window); });
        console.info().noquote() << "Opened" << identifier(window);
    }
    if (widget->isMinimized())
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->show();
    if (made)
        place(window, widget);
    widget->raise();
    widget->activateWindow();
    refresh(window);
}

void WindowDirectory::close(AppWindow window) {
    if (QWidget* widget = entry(window).widget.data())
        widget->close();
}

bool WindowDirectory::isOpen(AppWindow window) const {
    const QWidget* widget = entry(window).widget.data();
    return widget && widget->isVisible();
}

QWidget* WindowDirectory::window(AppWindow window) const {
    return entry(window).widget.data();
}

void WindowDirectory::place(AppWindow window, QWidget* widget) {
    // Placed by its frame, which the window system only knows once the window is shown, so that the
    // title bar and borders stay on the screen too.
    const QRect screen = screenAvailableGeometry();
    const QSize frame = widget->frameGeometry().size();
    switch (window) {
    case AppWindow::compact:
        // The top right corner; the user moves it from there.
        widget->move(screen.right() - frame.width() + 1, screen.top());
        break;
    case AppWindow::meetingHistory:
        // The right edge, halfway down.
        widget->move(screen.right() - frame.width() + 1, screen.center().y() - frame.height() / 2);
        break;
    case AppWindow::settings:
        break;
    }
}

bool WindowDirectory::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        for (const AppWindow window : everyAppWindow) {
            if (entry(window).widget == watched) {
                // Read once the show or hide has taken effect.
                QMetaObject::invokeMethod(
                    this, [this, window] { refresh(window); }, Qt::QueuedConnection);
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowDirectory::refresh(AppWindow window) {
    Entry& found = entry(window);
    const bool open = isOpen(window);
    if (open == found.open)
        return;
    found.open = open;
    Q_EMIT openChanged(window);
}

} // namespace nuvra
