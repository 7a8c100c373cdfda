#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace nuvra {

// The application's single windows besides the main one.
enum class AppWindow { compact, meetingHistory, settings };

// Where every view finds the application's single windows: it opens and closes them and says
// whether each is open, so that no view looks for a window by its name among the top-level ones.
// The application hands it a maker for each window; a view that opens one never knows how it is
// made. Each window exists at most once: opening one that is open brings it forward, and the next
// opening after it was closed (and so deleted) makes it anew. The windows it made go with it.
// Main thread.
class WindowDirectory : public QObject {
    Q_OBJECT

public:
    // Makes the window, top-level and not yet shown, deleted when closed; null when it cannot be made.
    using Maker = std::function<QWidget*()>;

    explicit WindowDirectory(QObject* parent = nullptr);
    ~WindowDirectory() override;

    // The window's object name, and its name in the log: the enum's name, with a hyphen between
    // words (meeting-history).
    static QString identifier(AppWindow window);

    void setMaker(AppWindow window, Maker maker);

    // Opens the window, or brings the open one forward (back from the taskbar as it was left there).
    void open(AppWindow window);
    // Closes the window when it exists, as its own close button would.
    void close(AppWindow window);
    // Whether the window exists and is shown (a minimised one counts as shown).
    bool isOpen(AppWindow window) const;
    // The window when it exists, else null.
    QWidget* window(AppWindow window) const;

Q_SIGNALS:
    // isOpen(window) changed: the window was shown, hidden, closed or deleted.
    void openChanged(AppWindow window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        Maker maker;
        QPointer<QWidget> widget;
        bool open = false;
    };
    static constexpr std::size_t windowCount = 3;

    Entry& entry(AppWindow window) { return m_entries[static_cast<std::size_t>(window)]; }
    const Entry& entry(AppWindow window) const { return m_entries[static_cast<std::size_t>(window)]; }
    // Where a window first opens.
    static void place(AppWindow window, QWidget* widget);
    void refresh(AppWindow window);

    std::array<Entry, windowCount> m_entries;
};

} // namespace nuvra

Q_DECLARE_METATYPE(nuvra::AppWindow)
