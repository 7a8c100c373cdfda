#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;

namespace nuvra {

class AppSettings;
class LevelPill;
class RecordingActions;
class SessionManager;
class WindowDirectory;

// The strip of controls along the bottom of the main window, in every phase. Outside a recording:
// the capture-mode choice and the settings. While recording: an accent strip above, then centred
// the compact-window toggle, the live level, pause or resume and stop, with the elapsed clock and
// the settings at the trailing edge. It keeps no state of its own: it shows the session manager and
// the settings store and calls their operations; pause and stop are the application's shared
// recording actions, and the windows it opens it opens through the window directory. Main thread.
class ControlBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 36;
    static constexpr int stripHeight = 3;
    static constexpr int pickerWidth = 160;

    ControlBar(SessionManager& sessionManager, AppSettings& settings, RecordingActions& recording,
               WindowDirectory& windows, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeIdleRow();
    QWidget* makeRecordingRow();
    QToolButton* makeSettingsLink(QWidget* parent);
    // Closes the compact window when it is shown; otherwise opens it, or brings back a hidden one.
    void toggleCompactWindow();
    void showPhase();
    void showPause();
    void showCaptureMode();
    void showCompactToggle();
    void showClock();
    void applyFonts();
    void updateTicker();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    RecordingActions& m_recording;
    WindowDirectory& m_windows;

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
