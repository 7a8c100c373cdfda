#pragma once

#include "core/MeetingSession.h"
#include "meeting/ReviewHeader.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMessageBox;
class QScrollArea;
class QToolButton;

class QLabel;

namespace nuvra {

class AppSettings;
class AudioPlayerState;
class AudioPlayerView;
class ReviewTagsRow;
class SectionCard;
class SessionManager;
class TranscriptPreview;

// The review of a finished, recovered or transcribed meeting: its header (ReviewHeader: the title
// with a short celebration, the figures), its tags (ReviewTagsRow), the recording's transport bar,
// and the cards (ReviewCards) of the summary, the action items, the suggestions, the live chat and
// the transcript, whose preview's (TranscriptPreview) times play the recording. It follows the
// session manager's session and rebuilds only the parts that changed, so a tag edit touches the tags
// row alone. Every meeting text is shown as plain text.
//
// One playback model serves the bar and the transcript times; it lives as long as the screen (or
// until another meeting or audio file takes its place), so a minimised window keeps its place.
class PostMeetingView : public QWidget {
    Q_OBJECT

public:
    static constexpr int celebrationMs = ReviewHeader::celebrationMs;
    static constexpr int celebrationFadeMs = ReviewHeader::celebrationFadeMs;

    PostMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);
    ~PostMeetingView() override;

    // Where the export menu goes, beside "New Meeting". The view takes the widget.
    void setExportMenu(QWidget* menu);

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
    // "Save As…": the meeting's file, to a place the user picks.
    void saveMeetingFileAs();

Q_SIGNALS:
    // The transcript preview was (re)built and holds every row, for tests and the benchmark.
    void transcriptPreviewBuilt();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sessionChanged();
    void refreshMeetingFileError();
    void rebuildPlayer();
    void showIncompleteNote();
    void rebuildSummaryCard();
    void rebuildActionItemsCard();
    void rebuildSuggestionsCard();
    void rebuildChatCard();
    void rebuildTranscriptCard();
    void setPreviewExpanded(bool expanded);
    void buildTranscriptPreview();
    // A transcript time's action: seeks the review's playback to the utterance and plays it.
    void playFromUtterance(int index);
    // Whether the transcript's times can play: the meeting has audio that loaded (or is loading).
    bool timesEnabled() const;
    void showAlert(const QString& text);
    void placeCard(int slot, QPointer<SectionCard>& card, SectionCard* replacement);

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    // The session as last shown, to tell what a change touched.
    MeetingSession m_shown;

    QScrollArea* m_scroll = nullptr;
    ReviewHeader* m_header = nullptr;
    ReviewTagsRow* m_tagsRow = nullptr;
    QWidget* m_playerSlot = nullptr;
    // Under the player: why the recording misses part of the meeting, when it does.
    QLabel* m_incompleteNote = nullptr;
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
    QPointer<TranscriptPreview> m_preview;
    bool m_previewExpanded = false;
    QPointer<QMessageBox> m_discardQuestion;
    QPointer<QMessageBox> m_alert;
};

} // namespace nuvra
