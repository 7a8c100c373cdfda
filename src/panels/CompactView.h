#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QVBoxLayout;

namespace nuvra {

class AppSettings;
class CompactTranscriptDelegate;
class LevelPill;
class MeasuredTreeView;
class RecordingActions;
class SectionExpansion;
class SessionManager;
class SuggestionListModel;
class UtteranceListModel;
class WindowDirectory;

// The compact window's content: while a recording runs, a header with the elapsed time, the level,
// pause or resume, stop and a pin that keeps the window above others; the suggestions by category;
// and the live transcript. Outside a recording only "Not Recording". A close button in either
// page, Esc and Ctrl+W close the window, which has no title bar. Pause and stop are the
// application's shared recording actions. Its window is the directory's compact window; closing
// that window by any road, or a stop from here once it has finished, brings the main window forward
// through the action it is given (never while the application quits). The view's own state (pin,
// archived, order, open sections) starts afresh with each window. Main thread.
class CompactView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool alwaysOnTop MEMBER m_alwaysOnTop NOTIFY alwaysOnTopChanged)

public:
    CompactView(SessionManager& sessionManager, AppSettings& settings, RecordingActions& recording,
                WindowDirectory& windows, std::function<void()> showMainWindow = {},
                QWidget* parent = nullptr);

    QSize sizeHint() const override { return {420, 400}; }

Q_SIGNALS:
    void alwaysOnTopChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Pins the compact window above the others, or lets it go, where it stands.
    void togglePin();
    // Awaits the stop, then closes the compact window and brings the main window forward.
    static QCoro::Task<> stopThenReturn(QPointer<CompactView> view, RecordingActions& recording);
    QWidget* makeLiveColumn();
    QWidget* makeHeader(QWidget* parent);
    QWidget* makeCopilotSection(QWidget* parent);
    QWidget* makeTranscriptList(QWidget* parent);
    QToolButton* makeCloseButton(QWidget* parent);
    // Closes the window this view sits in, whatever the phase; a recording goes on.
    void closeOwnWindow();
    void closeWindowAndReturn();
    void returnToMainWindow();
    void showPhase();
    void showPause();
    void showPin();
    void showCloseButtons();
    void showCopilotHeader();
    void showSuggestionBody();
    void showClock();
    void applyFonts();
    void updateTicker();
    void tick();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    RecordingActions& m_recording;
    WindowDirectory& m_windows;
    std::function<void()> m_showMainWindow;
    bool m_quitting = false;
    bool m_alwaysOnTop = false;
    QPointer<QWidget> m_watchedWindow;

    SuggestionListModel* m_suggestions = nullptr;
    UtteranceListModel* m_utterances = nullptr;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_notRecordingPage = nullptr;
    QLabel* m_notRecording = nullptr;
    // One in the live header and one above "Not Recording"; the window has no title bar.
    QList<QToolButton*> m_closeButtons;
    QWidget* m_live = nullptr;
    QLabel* m_clock = nullptr;
    LevelPill* m_levelPill = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QToolButton* m_pinButton = nullptr;
    QWidget* m_copilotSection = nullptr;
    QLabel* m_copilotTitle = nullptr;
    QLabel* m_pausedBadge = nullptr;
    QToolButton* m_orderButton = nullptr;
    QToolButton* m_copilotPauseButton = nullptr;
    QToolButton* m_archiveButton = nullptr;
    QLabel* m_emptySuggestions = nullptr;
    QTreeView* m_suggestionList = nullptr;
    SectionExpansion* m_sections = nullptr;
    MeasuredTreeView* m_transcriptList = nullptr;
    CompactTranscriptDelegate* m_transcriptRows = nullptr;
};

} // namespace nuvra
