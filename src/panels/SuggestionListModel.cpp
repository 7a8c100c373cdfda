/*
 * Keeps a category-sorted copy of the session's listed suggestions in m_sections and answers the
 * view's questions from that copy, not from the session. Session signals end in follow, which
 * compares a freshly built list with the copy and has followSection turn each category's
 * differences into row removals, insertions and updates; a flag change or another session id goes
 * through relist and a model reset. Every change to m_sections after construction lies between the
 * matching begin and end calls, so the view's indexes stay in step. Child indexes carry their
 * category, and sectionRow turns it back into the section's present row.
 */
#include "panels/SuggestionListModel.h"

#include "engine/SessionManager.h"
#include "panels/SuggestionListing.h"

#include <QHash>

namespace nuvra {

namespace {

// A child row's internal id names its category, which stays put when sections come and go before
// it; section rows carry none.
constexpr quintptr sectionId = 0;
// The added 1 keeps a category of value 0 apart from sectionId: value 0 gives id 1, value 2 gives
// id 3. Readers of the id subtract 1 again, after ruling out section rows.
quintptr childId(SuggestionCategory category) {
    return quintptr(category) + 1;
}

} // namespace

// Fills the list before connecting, so the first signal already has a state to compare with. No
// begin or end calls are needed here because no view can hold the model yet, and presetting
// m_lastCount keeps the initial count from being announced as a change.
SuggestionListModel::SuggestionListModel(SessionManager& sessionManager, QObject* parent)
    : QAbstractItemModel(parent)
    , m_sessionManager(sessionManager) {
    m_sessionId = m_sessionManager.session().id;
    m_sections = listed();
    m_lastCount = suggestionCount();
    // The changes of the session that can change the listed suggestions; the many others (a growing
    // utterance several times a second) leave the list alone.
    connect(&m_sessionManager, &SessionManager::suggestionsAppended, this, &SuggestionListModel::follow);
    connect(&m_sessionManager, &SessionManager::suggestionArchiveChanged, this,
            &SuggestionListModel::followArchive);
    // A replacement under the same session id is worked in row by row, which spares the view's
    // selection and open sections; follow itself falls back to a reset for another id.
    connect(&m_sessionManager, &SessionManager::sessionReplaced, this, &SuggestionListModel::follow);
}

void SuggestionListModel::setShowArchived(bool showArchived) {
    if (m_showArchived == showArchived)
        return;
    m_showArchived = showArchived;
    // The rows are rebuilt before the signal goes out, so a receiver that reads the model finds
    // the list that matches the new flag.
    relist();
    Q_EMIT showArchivedChanged();
}

void SuggestionListModel::setNewestFirst(bool newestFirst) {
    if (m_newestFirst == newestFirst)
        return;
    m_newestFirst = newestFirst;
    relist();
    Q_EMIT newestFirstChanged();
}

int SuggestionListModel::suggestionCount() const {
    int count = 0;
    for (const Section& section : m_sections)
        count += int(section.suggestions.size());
    return count;
}

// Builds the list the model ought to show without touching m_sections. QMap iterates in ascending
// key order, so the sections come out sorted by category, the order followSection relies on when
// it places a new one.
QList<SuggestionListModel::Section> SuggestionListModel::listed() const {
    const auto groups = groupSuggestionsByCategory(
        visibleSuggestions(m_sessionManager.session(), m_showArchived, m_newestFirst));
    QList<Section> sections;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        sections.append({it.key(), it.value()});
    return sections;
}

void SuggestionListModel::relist() {
    beginResetModel();
    // Taking over the id here lets the next follow for this session work row by row again.
    m_sessionId = m_sessionManager.session().id;
    m_sections = listed();
    endResetModel();
    // Announced after endResetModel, so receivers see the finished rows, and skipped when the
    // total is the same, such as 4 active suggestions giving way to 4 archived ones.
    if (const int count = suggestionCount(); count != m_lastCount) {
        m_lastCount = count;
        Q_EMIT suggestionCountChanged();
    }
}

// Brings m_sections up to the session's present state by comparison, so it needs no details of
// what changed and does no harm when called with nothing new.
void SuggestionListModel::follow() {
    if (m_sessionManager.session().id != m_sessionId) {
        relist();
        return;
    }
    const QList<Section> wanted = listed();
    // Goes through all categories rather than the wanted sections, since a section that has just
    // emptied is missing from wanted and still has to be removed. The pointer passed on stays
    // valid because wanted outlives the loop unchanged.
    for (SuggestionCategory category : allSuggestionCategories()) {
        const auto found = std::find_if(wanted.cbegin(), wanted.cend(),
                                        [&](const Section& s) { return s.category == category; });
        followSection(category, found == wanted.cend() ? nullptr : &found->suggestions);
    }
    if (const int count = suggestionCount(); count != m_lastCount) {
        m_lastCount = count;
        Q_EMIT suggestionCountChanged();
    }
}

// The index is a position in the session's suggestions, not a row of this model. With another
// session id or an index out of range it can't be used for the shortcut, and follow does the full
// comparison.
void SuggestionListModel::followArchive(int index) {
    const MeetingSession& session = m_sessionManager.session();
    if (session.id == m_sessionId && index >= 0 && index < session.suggestions.size()) {
        // A section archived at once announces each of its suggestions after all have changed: the
        // first announcement lists them all anew, the others find their row already right.
        const Suggestion& changed = session.suggestions[index];
        const int row = sectionRow(changed.category);
        const bool listed =
            row >= 0 && std::any_of(m_sections[row].suggestions.cbegin(), m_sections[row].suggestions.cend(),
                                    [&](const Suggestion& s) { return s.id == changed.id; });
        // A suggestion belongs in the list exactly when its archived flag equals m_showArchived.
        // Archiving a section of 3 in the active list: the first call finds listed true against
        // false and follows, removing the section; the next two find false against false and
        // return.
        if (listed == (changed.isArchived == m_showArchived))
            return;
    }
    follow();
}

// Makes one section match wanted, where null means the category has no listed suggestion. The
// section's row is looked up on each call because earlier calls of the same pass may have inserted
// or removed sections before it.
void SuggestionListModel::followSection(SuggestionCategory category, const QList<Suggestion>* wanted) {
    const int row = sectionRow(category);
    if (!wanted) {
        if (row < 0)
            return;
        beginRemoveRows({}, row, row);
        m_sections.removeAt(row);
        endRemoveRows();
        return;
    }
    if (row < 0) {
        // The categories before it keep their order, so the new section goes after every one of them.
        int at = 0;
        // Stops at the first section of a higher category. With question and connection listed, a
        // new fact section gets row 1. The section arrives with its suggestions already in it, so
        // they need no insertions of their own.
        while (at < m_sections.size() && m_sections[at].category < category)
            ++at;
        beginInsertRows({}, at, at);
        m_sections.insert(at, {category, *wanted});
        endInsertRows();
        return;
    }

    // The listed and the wanted suggestions of a section are both in the session's order (or both
    // reversed), so the ones they share stand in the same order in each: drop the rows that went,
    // then put in the rows that came where they belong.
    const QModelIndex parent = index(row, 0);
    QSet<QUuid> wantedIds;
    for (const Suggestion& suggestion : *wanted)
        wantedIds.insert(suggestion.id);
    // Runs from the end so that a removal shifts only rows already checked. Each row gets its own
    // begin and end pair, as the rows to drop need not be adjacent.
    for (int child = int(m_sections[row].suggestions.size()) - 1; child >= 0; --child) {
        if (wantedIds.contains(m_sections[row].suggestions[child].id))
            continue;
        beginRemoveRows(parent, child, child);
        m_sections[row].suggestions.removeAt(child);
        endRemoveRows();
    }
    const bool countChanges = m_sections[row].suggestions.size() != wanted->size();
    // After each pass, rows 0 to child equal the same rows of wanted. For shown A, C and wanted B,
    // A, C, the first pass inserts B at 0, and A and C then match at 1 and 2 without being
    // touched.
    for (int child = 0; child < wanted->size(); ++child) {
        QList<Suggestion>& shown = m_sections[row].suggestions;
        if (child < shown.size() && shown[child].id == (*wanted)[child].id) {
            // The same id with different content, such as an edited field, updates the row in
            // place, so selection and persistent indexes on it survive.
            if (!(shown[child] == (*wanted)[child])) {
                shown[child] = (*wanted)[child];
                const QModelIndex changed = index(child, 0, parent);
                Q_EMIT dataChanged(changed, changed);
            }
            continue;
        }
        beginInsertRows(parent, child, child);
        shown.insert(child, (*wanted)[child]);
        endInsertRows();
    }
    if (countChanges)
        Q_EMIT dataChanged(parent, parent, {Qt::DisplayRole, CountRole});
}

int SuggestionListModel::sectionRow(SuggestionCategory category) const {
    for (int row = 0; row < m_sections.size(); ++row) {
        if (m_sections[row].category == category)
            return row;
    }
    return -1;
}

QModelIndex SuggestionListModel::sectionIndex(SuggestionCategory category) const {
    const int row = sectionRow(category);
    return row < 0 ? QModelIndex() : index(row, 0);
}

// Tests the internal id alone, not which model the index belongs to; callers that need that check
// it themselves.
bool SuggestionListModel::isSection(const QModelIndex& index) {
    return index.isValid() && index.internalId() == sectionId;
}

// Returns a copy, which stays usable after the rows change. Section rows must be ruled out before
// the subtraction, since their id of 0 would wrap around.
std::optional<Suggestion> SuggestionListModel::suggestion(const QModelIndex& index) const {
    if (!index.isValid() || isSection(index) || index.model() != this)
        return std::nullopt;
    const int row = sectionRow(SuggestionCategory(index.internalId() - 1));
    if (row < 0 || index.row() >= m_sections[row].suggestions.size())
        return std::nullopt;
    return m_sections[row].suggestions[index.row()];
}

// The tree has one column and two levels: an invalid parent asks for a section, a section for one
// of its suggestions, and a suggestion as parent gets an invalid index because it has no children.
QModelIndex SuggestionListModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_sections.size() ? createIndex(row, 0, sectionId) : QModelIndex();
    if (!isSection(parent) || parent.row() >= m_sections.size())
        return {};
    const Section& section = m_sections[parent.row()];
    return row < section.suggestions.size() ? createIndex(row, 0, childId(section.category)) : QModelIndex();
}

QModelIndex SuggestionListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || isSection(child))
        return {};
    // The parent's row is worked out from the category at each call, so a child index still finds
    // its section after another section was inserted above it.
    const int row = sectionRow(SuggestionCategory(child.internalId() - 1));
    return row < 0 ? QModelIndex() : createIndex(row, 0, sectionId);
}

int SuggestionListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(m_sections.size());
    if (parent.column() != 0 || !isSection(parent) || parent.row() >= m_sections.size())
        return 0;
    return int(m_sections[parent.row()].suggestions.size());
}

int SuggestionListModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant SuggestionListModel::data(const QModelIndex& index, int role) const {
    // Also rejects an index of another model or beyond the current rows, which the unchecked
    // m_sections access for section rows depends on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (isSection(index)) {
        const Section& section = m_sections[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("%1 (%2)")
                .arg(displayName(section.category))
                .arg(section.suggestions.size());
        case IsSectionRole:
            return true;
        case CategoryRole:
            return int(section.category);
        case SymbolNameRole:
            return symbolName(section.category);
        case TintRole:
            return tint(section.category);
        case CountRole:
            return int(section.suggestions.size());
        default:
            return {};
        }
    }
    const std::optional<Suggestion> shown = suggestion(index);
    if (!shown)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shown->text;
    case IsSectionRole:
        return false;
    case CategoryRole:
        return int(shown->category);
    case SymbolNameRole:
        return symbolName(shown->category);
    case TintRole:
        return tint(shown->category);
    case SuggestionIdRole:
        return shown->id;
    case CreatedAtRole:
        return shown->createdAt.secondsSinceReference();
    case ConfidenceRole:
        return shown->confidence;
    case TriggerContextRole:
        return shown->triggerContext;
    case IsArchivedRole:
        return shown->isArchived;
    case Qt::AccessibleTextRole:
        return accessibleLabel(*shown);
    case Qt::AccessibleDescriptionRole:
        return QStringLiteral("Double-click to copy to clipboard");
    default:
        return {};
    }
}

QHash<int, QByteArray> SuggestionListModel::roleNames() const {
    // Starts from the base names so that the standard roles, such as display, stay reachable by
    // name beside the added ones.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(IsSectionRole, "isSection");
    names.insert(CategoryRole, "category");
    names.insert(SymbolNameRole, "symbolName");
    names.insert(TintRole, "tint");
    names.insert(CountRole, "count");
    names.insert(SuggestionIdRole, "suggestionId");
    names.insert(CreatedAtRole, "createdAt");
    names.insert(ConfidenceRole, "confidence");
    names.insert(TriggerContextRole, "triggerContext");
    names.insert(IsArchivedRole, "isArchived");
    return names;
}

} // namespace nuvra
