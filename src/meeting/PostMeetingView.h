#pragma once

#include "core/MeetingSession.h"
#include "meeting/AudioPlayerState.h"
#include "meeting/AudioPlayerView.h"
#include "meeting/SectionCard.h"
#include "ui/CelebrationEffect.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace nuvra {

class AppSettings;
class FlowLayout;
class SessionManager;

// The review of a finished, recovered or transcribed meeting: its title with a short celebration,
// its figures and tags, the recording's transport bar, and the cards of the summary, the action
// items, the suggestions, the live chat and the transcript, whose preview's times play the
// recording. It follows the session manager's session and rebuilds only the parts that changed,
// so a tag edit touches the tags row alone. Every meeting text is shown as plain text.
//
// One playback model serves the bar and the transcript times; it lives as long as the screen (or
// until another meeting or audio file takes its place), so a minimised window keeps its place.
class PostMeetingView : public QWidget {
    Q_OBJECT

public:
    static constexpr int celebrationMs = 2500;
    static constexpr int celebrationFadeMs = 600;

    PostMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);
    ~PostMeetingView() override;

    // Where the export menu goes, beside "New Meeting". The view takes the widget.
    void setExportMenu(QWidget* menu);
    QWidget* exportMenu() const { return m_exportMenu; }

    // The window went to the tray: the recording stops sounding, keeping its place.
    void pausePlayback();

    // "New Meeting": ends the review, after asking when the meeting exists nowhere on disk.
    void newMeeting();
    // Whether the meeting shown exists nowhere on disk, so that leaving the review loses it.
    bool isUnsaved() const;
    // The one question before anything drops the unsaved meeting shown: "Discard this meeting?",
    // with `proceedText` on the button that goes on and "Cancel". `proceed` runs only on that
    // button and only while the same meeting is still the session's.
    void askToDiscard(const QString& proceedText, std::function<void()> proceed);
    // The transcript card's buttons, with "md" (Markdown) or "txt" (plain text).
    void saveTranscript(const QString& fileExtension);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* durationFigure() const { return m_durationFigure; }
    QLabel* segmentsFigure() const { return m_segmentsFigure; }
    QLabel* suggestionsFigure() const { return m_suggestionsFigure; }
    QPushButton* newMeetingButton() const { return m_newMeetingButton; }
    QLineEdit* tagField() const { return m_tagField; }
    QWidget* tagsRow() const { return m_tagsRow; }
    CelebrationEffect* celebration() const { return m_celebration; }
    bool showCelebration() const { return m_celebration != nullptr; }
    AudioPlayerState* audioPlayerState() const { return m_audioState; }
    AudioPlayerView* audioPlayerView() const { return m_playerView; }
    SectionCard* summaryCard() const { return m_summaryCard; }
    SectionCard* actionItemsCard() const { return m_actionItemsCard; }
    SectionCard* suggestionsCard() const { return m_suggestionsCard; }
    SectionCard* chatCard() const { return m_chatCard; }
    SectionCard* transcriptCard() const { return m_transcriptCard; }
    QToolButton* previewToggle() const { return m_previewToggle; }
    // Built when the preview is first expanded; a long transcript's rows arrive over a few moments
    // after (transcriptPreviewBuilt()).
    QTextBrowser* transcriptPreview() const { return m_preview; }
    // The question before "New Meeting" discards an unsaved meeting, while it is open.
    QMessageBox* discardQuestion() const { return m_discardQuestion; }
    QMessageBox* alert() const { return m_alert; }
    // The transcript save's dialog, while it is open.
    QFileDialog* saveDialog() const { return m_saveDialog; }
    // Shown while the meeting could not be written into the notes folder: why, "Try Again" and
    // "Save As…".
    QWidget* meetingFileErrorRow() const { return m_fileErrorRow; }
    QLabel* meetingFileErrorLabel() const { return m_fileErrorLabel; }
    QPushButton* tryAgainButton() const { return m_tryAgainButton; }
    QPushButton* saveAsButton() const { return m_saveAsButton; }
    // "Save As…": the meeting's file, to a place the user picks.
    void saveMeetingFileAs();

    // A transcript time's action: seeks the review's playback to the utterance and plays it.
    void playFromUtterance(int index);
    // Whether the transcript's times can play: the meeting has audio that loaded (or is loading).
    bool timesEnabled() const;

Q_SIGNALS:
    // The transcript preview was (re)built and holds every row, for tests and the benchmark.
    void transcriptPreviewBuilt();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void sessionChanged();
    void refreshTitle();
    void refreshFigures();
    void refreshMeetingFileError();
    // The summary's place when the provider failed it: what went wrong; null when nothing did.
    SectionCard* summaryFailureCard() const;
    void rebuildTags();
    void rebuildPlayer();
    void rebuildSummaryCard();
    void rebuildActionItemsCard();
    void rebuildSuggestionsCard();
    void rebuildChatCard();
    void rebuildTranscriptCard();
    void setPreviewExpanded(bool expanded);
    void buildTranscriptPreview();
    // Adds the transcript's rows from `from` on to the preview, a slice now and the rest later.
    void appendPreviewRows(int from);
    void fitPreviewHeight();
    void celebrate();
    void showAlert(const QString& text);
    void placeCard(int slot, QPointer<SectionCard>& card, SectionCard* replacement);

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    // The session as last shown, to tell what a change touched.
    MeetingSession m_shown;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_titleStack = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPointer<CelebrationEffect> m_celebration;
    QHBoxLayout* m_exportMenuSlot = nullptr;
    QPointer<QWidget> m_exportMenu;
    QPushButton* m_newMeetingButton = nullptr;
    QLabel* m_durationFigure = nullptr;
    QLabel* m_segmentsFigure = nullptr;
    QLabel* m_suggestionsFigure = nullptr;
    QWidget* m_fileErrorRow = nullptr;
    QLabel* m_fileErrorLabel = nullptr;
    QPushButton* m_tryAgainButton = nullptr;
    QPushButton* m_saveAsButton = nullptr;
    QWidget* m_tagsRow = nullptr;
    FlowLayout* m_tagsLayout = nullptr;
    QLabel* m_tagSymbol = nullptr;
    QList<QPointer<QWidget>> m_tagChips;
    QLineEdit* m_tagField = nullptr;
    QWidget* m_playerSlot = nullptr;
    QPointer<AudioPlayerState> m_audioState;
    QPointer<AudioPlayerView> m_playerView;
    QList<QWidget*> m_cardSlots;
    QPointer<SectionCard> m_summaryCard;
    QPointer<SectionCard> m_actionItemsCard;
    QPointer<SectionCard> m_suggestionsCard;
    QPointer<SectionCard> m_chatCard;
    QPointer<SectionCard> m_transcriptCard;
    QPointer<QToolButton> m_previewToggle;
    QPointer<QWidget> m_previewHolder;
    QPointer<QTextBrowser> m_preview;
    bool m_previewExpanded = false;
    QPointer<QMessageBox> m_discardQuestion;
    QPointer<QMessageBox> m_alert;
    QPointer<QFileDialog> m_saveDialog;
};

} // namespace nuvra
