#pragma once

#include "core/Suggestion.h"

#include <QAbstractItemModel>
#include <QList>
#include <QUuid>

namespace nuvra {

class SessionManager;

// The listed suggestions of the current meeting in category sections: a tree whose top rows are
// the sections (question, fact, connection; only those with a listed suggestion) and whose
// children are that category's suggestions, picked and ordered by visibleSuggestions.
//
// It follows the session's changes of its suggestions row by row: an arrival inserts its row (and its section
// when it is the category's first), archiving removes it (and an emptied section), and only a
// session of another id resets the model. A change of showArchived or newestFirst lists anew
// (reset). Which sections are open is the view's business, not the model's. Main thread.
class SuggestionListModel : public QAbstractItemModel {
    Q_OBJECT
    Q_PROPERTY(bool showArchived READ showArchived WRITE setShowArchived NOTIFY showArchivedChanged)
    Q_PROPERTY(bool newestFirst READ newestFirst WRITE setNewestFirst NOTIFY newestFirstChanged)
    Q_PROPERTY(int suggestionCount READ suggestionCount NOTIFY suggestionCountChanged)

public:
    enum Role {
        // Section rows: "Question (3)"; suggestion rows: the text. Qt::DisplayRole carries the same.
        IsSectionRole = Qt::UserRole + 1,
        CategoryRole,   // SuggestionCategory as int
        SymbolNameRole, // the category's symbol
        TintRole,       // the category's colour
        CountRole,      // section rows: suggestions in the section
        SuggestionIdRole,
        CreatedAtRole, // seconds since the reference date
        ConfidenceRole,
        TriggerContextRole,
        IsArchivedRole,
        // Suggestion rows also answer Qt::AccessibleTextRole ("Question suggestion: " and the
        // text) and Qt::AccessibleDescriptionRole (how to copy it).
    };
    Q_ENUM(Role)

    explicit SuggestionListModel(SessionManager& sessionManager, QObject* parent = nullptr);

    bool showArchived() const { return m_showArchived; }
    void setShowArchived(bool showArchived);
    bool newestFirst() const { return m_newestFirst; }
    void setNewestFirst(bool newestFirst);
    // The listed suggestions, over every section.
    int suggestionCount() const;

    // The section row of a category, or an invalid index when it has none.
    QModelIndex sectionIndex(SuggestionCategory category) const;
    // The suggestion of a child row; none for a section row or an invalid index.
    std::optional<Suggestion> suggestion(const QModelIndex& index) const;
    static bool isSection(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void showArchivedChanged();
    void newestFirstChanged();
    void suggestionCountChanged();

private:
    struct Section {
        SuggestionCategory category;
        QList<Suggestion> suggestions;
    };

    QList<Section> listed() const;
    void relist();
    void follow();
    void followArchive(int index);
    void followSection(SuggestionCategory category, const QList<Suggestion>* wanted);
    int sectionRow(SuggestionCategory category) const;

    SessionManager& m_sessionManager;
    bool m_showArchived = false;
    bool m_newestFirst = true;
    QUuid m_sessionId;
    QList<Section> m_sections;
    int m_lastCount = 0;
};

} // namespace nuvra
