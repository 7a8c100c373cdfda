#include "app/SceneWindows.h"

#include "library/MeetingHistoryView.h"
#include "panels/CompactView.h"
#include "settings/SettingsView.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace nuvra {

namespace {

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

} // namespace

SceneWindows::SceneWindows(SessionManager& sessionManager, MeetingSearchService& library,
                           RecordingActions& recording, const SettingsDependencies& settingsDependencies,
                           QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
    , m_library(library)
    , m_recording(recording)
    , m_settingsDependencies(settingsDependencies)
    , m_settings(settingsDependencies.settings) {
    m_directory.setMaker(AppWindow::compact, [this] { return makeCompact(); });
    m_directory.setMaker(AppWindow::meetingHistory, [this] { return makeMeetingHistory(); });
    m_directory.setMaker(AppWindow::settings, [this] { return makeSettings(); });
}

void SceneWindows::setShowMainWindow(std::function<void()> showMainWindow) {
    m_showMainWindow = std::move(showMainWindow);
}

QWidget* SceneWindows::makeCompact() {
    auto* content = new CompactView(m_sessionManager, m_settings, m_recording, m_directory, m_showMainWindow);
    QWidget* window =
        hostWindow(content, QStringLiteral("Compact View"), Qt::Window | Qt::FramelessWindowHint);
    // No smaller than the content allows, also when the content's own minimum changes later.
    window->layout()->setSizeConstraint(QLayout::SetMinimumSize);
    window->adjustSize();
    return window;
}

QWidget* SceneWindows::makeMeetingHistory() {
    auto* content = new MeetingHistoryView(m_sessionManager, m_settings, m_library);
    QWidget* window = hostWindow(content, QStringLiteral("Meeting History"));
    window->setMinimumSize(280, 400);
    window->resize(300, 500);
    return window;
}

QWidget* SceneWindows::makeSettings() {
    return hostWindow(new SettingsView(m_settingsDependencies), QStringLiteral("Settings"));
}

} // namespace nuvra
