#pragma once

#include "core/Suggestion.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QUuid>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QVBoxLayout;

namespace nuvra {

class AppSettings;
class ChatBubbleDelegate;
class ChatMessageListModel;
class ChatResizeHandle;
class LiveChat;
class PanelHeaderBar;
class SectionExpansion;
class SessionManager;
class SuggestionCardDelegate;
class SuggestionListModel;

// The right-hand column of the live split: the meeting's suggestions as cards in category
// sections (active or archived, newest or oldest first), the copilot's pause, archiving and
// restoring one card or a whole section, the arrow keys over the listed suggestions with Return to
// copy one, and, while a recording runs with live chat switched on, the live chat below a handle
// that sets its height. The panel keeps only view state; every change of the meeting goes to the
// session manager as one edit of the session it names. Main thread.
class CopilotPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultChatHeight = 180;
    static constexpr int minimumChatHeight = 100;
    static constexpr int maximumChatHeight = 400;
    static constexpr int focusDelayMs = 500;

    // The chat is the session manager's; the panel shows it and hands it the question.
    CopilotPanel(SessionManager& sessionManager, LiveChat& chat, AppSettings& settings,
                 QWidget* parent = nullptr);
    ~CopilotPanel() override;

    // "Archive All" or "Restore All" of a section: one change of the session for all its cards.
    void setArchived(SuggestionCategory ofAllIn);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the panel lists: the session's archived or active suggestions, newest first or not.
    QList<Suggestion> visibleSuggestions() const;
    void setShowArchived(bool showArchived);
    void toggleSection(SuggestionCategory category);
    bool isChatAreaShown() const;
    void setSuggestionArchived(const QUuid& id, bool archived);
    // Replaces the clipboard's content with exactly the suggestion's text.
    void copySuggestion(const QUuid& id);
    // Hands the question in the chat field to the live chat.
    void sendChat();
    PanelHeaderBar* makeHeader();
    QWidget* makeEmptyState(const QString& symbol, const QColor& colour, const QString& title,
                            const QString& detail, bool viewArchivedButton);
    QWidget* makeList();
    QWidget* makeChatSection();
    void showHeader();
    void showSuggestionFailure();
    void showFilter();
    void showBody();
    void showChatArea();
    void showChatHeader();
    void showChatInput();
    void applyFonts();
    void updateTicker();
    void tick();
    void setSelectedIndex(std::optional<int> index);
    bool handleKey(int key);
    void openTextSelector(const QModelIndex& index);
    void openAnswerSelector(const QModelIndex& index);
    void showChatAnswering();
    void setChatHeight(int height);

    SessionManager& m_sessionManager;
    LiveChat& m_chat;
    AppSettings& m_settings;
    // The keyboard selection: an index into visibleSuggestions.
    std::optional<int> m_selectedIndex;
    bool m_isFocusable = false;
    bool m_focusDelayStarted = false;
    int m_chatHeight = defaultChatHeight;
    int m_dragStartHeight = defaultChatHeight;

    SuggestionListModel* m_suggestions = nullptr;
    ChatMessageListModel* m_chatMessages = nullptr;

    PanelHeaderBar* m_header = nullptr;
    QLabel* m_titleIcon = nullptr;
    QLabel* m_title = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_pausedBadge = nullptr;
    QToolButton* m_orderButton = nullptr;
    QToolButton* m_pauseButton = nullptr;
    // One quiet line under the header while the provider fails the suggestion requests.
    QLabel* m_failureLine = nullptr;
    QWidget* m_filter = nullptr;
    QToolButton* m_activeSegment = nullptr;
    QToolButton* m_archivedSegment = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_noArchived = nullptr;
    QWidget* m_noSuggestions = nullptr;
    QWidget* m_allArchived = nullptr;
    QTreeView* m_list = nullptr;
    SuggestionCardDelegate* m_cardDelegate = nullptr;
    SectionExpansion* m_sections = nullptr;
    QPersistentModelIndex m_textSelectorRow;

    ChatResizeHandle* m_resizeHandle = nullptr;
    QWidget* m_chatSection = nullptr;
    QLabel* m_chatHeaderIcon = nullptr;
    QLabel* m_chatHeaderText = nullptr;
    QTreeView* m_chatList = nullptr;
    ChatBubbleDelegate* m_chatDelegate = nullptr;
    QPersistentModelIndex m_answerSelectorRow;
    QLineEdit* m_chatField = nullptr;
    QToolButton* m_sendButton = nullptr;
    QProgressBar* m_chatSpinner = nullptr;
};

} // namespace nuvra
