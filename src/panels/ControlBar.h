#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;

namespace nuvra {

class AppSettings;
class LevelPill;
class SessionManager;

// The strip of controls along the bottom of the main window, in every phase. Outside a recording:
// the capture-mode choice and the settings. While recording: an accent strip above, then centred
// the compact-window toggle, the live level, pause or resume and stop, with the elapsed clock and
// the settings at the trailing edge. It keeps no state of its own: it shows the session manager and
// the settings store and calls their operations. Main thread.
class ControlBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 36;
    static constexpr int stripHeight = 3;
    static constexpr int pickerWidth = 160;

    // openWindow opens an application window by its identifier ("compact", "settings").
    ControlBar(SessionManager& sessionManager, AppSettings& settings,
               std::function<void(const QString&)> openWindow, QWidget* parent = nullptr);

    // Whether a top-level window named "compact" is visible now.
    static bool isCompactWindowVisible();
    // Closes the first visible compact window; with none visible, opens it through openWindow.
    void toggleCompactWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeIdleRow();
    QWidget* makeRecordingRow();
    QToolButton* makeSettingsLink(QWidget* parent);
    void showPhase();
    void showPause();
    void showCaptureMode();
    void showCompactToggle();
    void showClock();
    void applyFonts();
    void updateTicker();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    std::function<void(const QString&)> m_openWindow;

    QWidget* m_strip = nullptr;
    QWidget* m_idleRow = nullptr;
    QWidget* m_recordingRow = nullptr;
    QPushButton* m_callButton = nullptr;
    QPushButton* m_memoButton = nullptr;
    QPushButton* m_compactToggle = nullptr;
    LevelPill* m_levelPill = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QLabel* m_clockIcon = nullptr;
    QLabel* m_clock = nullptr;
    QList<QToolButton*> m_settingsLinks;
};

} // namespace nuvra
