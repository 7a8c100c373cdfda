#pragma once

#include "panels/SpeakerRenameSheet.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QShortcut;
class QStackedWidget;
class QToolButton;

namespace nuvra {

class AppSettings;
class BreathingIcon;
class SessionManager;
class TranscriptFilterModel;
class TranscriptListView;
class UtteranceListModel;
class UtteranceRow;

// The live transcript, the left pane of the live split: a header with the number of segments, the
// search bar (Ctrl+F), the banner of failed speech recognition, and the utterances of the meeting
// as they come, or the empty state, or the search's no-results view.
//
// It follows the newest utterance: when the meeting gains one, the list scrolls to it (unless the
// search hides it); a partial result that only grows an utterance moves nothing. The user edits an
// utterance's words in place (double click, Return stores, Escape drops) and names a speaker label
// (a click on the name opens SpeakerRenameSheet). Each of these is one change of the meeting,
// made through the session manager; the panel itself keeps only view state, which starts afresh
// whenever the meeting window builds the live split again. Main thread.
class TranscriptPanel : public QWidget {
    Q_OBJECT

public:
    TranscriptPanel(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);
    ~TranscriptPanel() override;

    // The name shown for a raw speaker label: the one the user gave it, else the label.
    QString displayName(const QString& speaker) const;

    // Shows the search bar (Ctrl+F); never hides it.
    void showSearch();
    // Empties the query and hides the bar.
    void closeSearch();
    // Opens the inline editor on this utterance with its present words, closing (and dropping)
    // another one that was open.
    void beginEdit(const QUuid& utteranceId);
    // Stores the editor's words as they stand (an empty text too) and closes the editor.
    void commitEdit();
    void cancelEdit();
    void beginRename(const QString& speaker);
    // An empty name takes the label's name away.
    void commitRename(const QString& name, const QString& speaker);
    void cancelRename();

    UtteranceListModel* utterances() const { return m_utterances; }
    TranscriptListView* list() const { return m_list; }
    UtteranceRow* row() const { return m_row; }

Q_SIGNALS:
    void searchChanged();
    void editingChanged();
    void renamingChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeSearchBar();
    QWidget* makeBanner();
    QWidget* makeEmptyState();
    QWidget* makeNoResults();
    // Fonts of the user's text size and colours of the appearance.
    void applyStyle();
    void showCount();
    void showResults();
    void showContent();
    void followNewest();
    QModelIndex rowOf(const QUuid& utteranceId) const;
    void setEditText(const QString& text);
    void closeEditor();
    void closeRenameSheet();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;

    std::optional<QUuid> m_editingUtteranceID;
    QString m_editText;
    std::optional<QString> m_renamingSpeaker;
    QString m_searchQuery;
    bool m_isSearchVisible = false;
    // The number of utterances last seen: only a larger one scrolls.
    int m_utteranceCount = 0;
    bool m_applyingStyle = false;

    UtteranceListModel* m_utterances = nullptr;
    TranscriptFilterModel* m_filtered = nullptr;
    TranscriptListView* m_list = nullptr;
    UtteranceRow* m_row = nullptr;
    QPersistentModelIndex m_editingRow;
    QPointer<SpeakerRenameSheet> m_renameSheet;

    QShortcut* m_searchShortcut = nullptr;
    QLabel* m_titleIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_searchBar = nullptr;
    QLabel* m_searchIcon = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_results = nullptr;
    QToolButton* m_clearButton = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    QLabel* m_bannerText = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_emptyState = nullptr;
    BreathingIcon* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyHint = nullptr;
    QWidget* m_noResults = nullptr;
    QLabel* m_noResultsIcon = nullptr;
    QLabel* m_noResultsText = nullptr;
};

} // namespace nuvra
