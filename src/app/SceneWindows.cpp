#include "app/SceneWindows.h"

#include "app/AppLog.h"
#include "library/MeetingHistoryView.h"
#include "panels/CompactView.h"
#include "settings/SettingsView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace nuvra {

namespace {

const ComponentLog console = appLog("SceneWindows");

// A window without a title bar still has to be moved: a press on its background (one no control
// inside took) hands the move to the window system, as a title bar would.
class BackgroundMovableWindow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
};

// A top-level window around one view, deleted when closed so that the next opening starts the
// view afresh.
QWidget* hostWindow(QWidget* content, const QString& title, Qt::WindowFlags flags = Qt::Window) {
    QWidget* window = flags.testFlag(Qt::FramelessWindowHint) ? new BackgroundMovableWindow(nullptr, flags)
                                                              : new QWidget(nullptr, flags);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return window;
}

QRect availableGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

} // namespace

SceneWindows::SceneWindows(SessionManager& sessionManager, MeetingSearchService& library,
                           const SettingsDependencies& settingsDependencies, QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
    , m_library(library)
    , m_settingsDependencies(settingsDependencies)
    , m_settings(settingsDependencies.settings) {}

SceneWindows::~SceneWindows() {
    // The windows hold references to the session manager, the settings and the library, which may go
    // right after this object; they must not outlive it.
    delete m_compact.data();
    delete m_meetingHistory.data();
    delete m_settingsWindow.data();
}

void SceneWindows::open(const QString& identifier) {
    QWidget* window = this->window(identifier);
    const bool made = !window;
    if (made) {
        window = make(identifier);
        if (!window)
            return;
        console.info().noquote() << "Opened" << identifier;
    }
    // Back from the taskbar as it was left there: a maximised window stays maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    if (made)
        place(identifier, window);
    window->raise();
    window->activateWindow();
}

void SceneWindows::place(const QString& identifier, QWidget* window) {
    // Placed by its frame, which the window system only knows once the window is shown, so that the
    // title bar and borders stay on the screen too.
    const QRect screen = availableGeometry();
    const QSize frame = window->frameGeometry().size();
    if (identifier == compactID) {
        // The top right corner; the user moves it from there.
        window->move(screen.right() - frame.width() + 1, screen.top());
    } else if (identifier == meetingHistoryID) {
        // The right edge, halfway down.
        window->move(screen.right() - frame.width() + 1, screen.center().y() - frame.height() / 2);
    }
}

QWidget* SceneWindows::window(const QString& identifier) const {
    if (identifier == compactID)
        return m_compact.data();
    if (identifier == meetingHistoryID)
        return m_meetingHistory.data();
    if (identifier == settingsID)
        return m_settingsWindow.data();
    return nullptr;
}

void SceneWindows::setShowMainWindow(std::function<void()> showMainWindow) {
    m_showMainWindow = std::move(showMainWindow);
}

QWidget* SceneWindows::make(const QString& identifier) {
    if (identifier == compactID) {
        auto* content = new CompactView(m_sessionManager, m_settings, m_showMainWindow);
        QWidget* window =
            hostWindow(content, QStringLiteral("Compact View"), Qt::Window | Qt::FramelessWindowHint);
        window->setObjectName(compactID);
        // No smaller than the content allows, also when the content's own minimum changes later.
        window->layout()->setSizeConstraint(QLayout::SetMinimumSize);
        window->adjustSize();
        m_compact = window;
        return window;
    }
    if (identifier == meetingHistoryID) {
        auto* content = new MeetingHistoryView(m_sessionManager, m_settings, m_library);
        QWidget* window = hostWindow(content, QStringLiteral("Meeting History"));
        window->setObjectName(meetingHistoryID);
        window->setMinimumSize(280, 400);
        window->resize(300, 500);
        m_meetingHistory = window;
        return window;
    }
    if (identifier == settingsID) {
        auto* content = new SettingsView(m_settingsDependencies);
        QWidget* window = hostWindow(content, QStringLiteral("Settings"));
        window->setObjectName(settingsID);
        m_settingsWindow = window;
        return window;
    }
    console.warning().noquote() << "No window with the identifier" << identifier;
    return nullptr;
}

} // namespace nuvra
