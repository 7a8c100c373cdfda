/*
 * Flattens the day groups into one list of rows, in which a section row stands before its
 * meetings. setGroups() replaces the rows under a model reset, while removeMeeting() takes out
 * single rows, so that a view can keep its place. The lookups accept a row out of range, so
 * callers may pass the -1 of an invalid index.
 */
#include "library/MeetingHistoryModel.h"

namespace nuvra {

int MeetingHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MeetingHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.section ? row.title : row.meeting.headline();
    case ResultRole:
        return row.section ? QVariant() : QVariant::fromValue(row.meeting);
    case IsSectionRole:
        return row.section;
    case Qt::AccessibleDescriptionRole:
        // The row's buttons are drawn, so a screen reader learns their keys here.
        return row.section ? QVariant() : QVariant(QStringLiteral("Press A to archive or Delete to delete."));
    default:
        return {};
    }
}

Qt::ItemFlags MeetingHistoryModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    // Rows are enabled but not selectable.
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> MeetingHistoryModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ResultRole, "result");
    names.insert(IsSectionRole, "isSection");
    return names;
}

void MeetingHistoryModel::setGroups(const QList<MeetingGroup>& groups) {
    beginResetModel();
    m_rows.clear();
    for (const MeetingGroup& group : groups) {
        m_rows.push_back({true, group.title, {}});
        for (const MeetingResult& meeting : group.meetings)
            m_rows.push_back({false, {}, meeting});
    }
    endResetModel();
}

void MeetingHistoryModel::removeMeeting(const QUrl& id) {
    // Searching again after each removal also takes out a meeting listed twice.
    for (int row = rowOf(id); row >= 0; row = rowOf(id)) {
        // In the rows Today, A, Yesterday, B, removing A at row 1 finds sections on both sides and
        // takes rows 0 to 1, leaving Yesterday, B.
        const bool lastOfGroup = isSection(row - 1) && (row + 1 == int(m_rows.size()) || isSection(row + 1));
        const int first = lastOfGroup ? row - 1 : row;
        beginRemoveRows({}, first, row);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
        endRemoveRows();
    }
}

bool MeetingHistoryModel::isSection(int row) const {
    return row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].section;
}

const MeetingResult* MeetingHistoryModel::meetingAt(int row) const {
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].section)
        return nullptr;
    // Points into m_rows, so it holds only until the next setGroups() or removeMeeting().
    return &m_rows[size_t(row)].meeting;
}

int MeetingHistoryModel::rowOf(const QUrl& id) const {
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (!m_rows[row].section && m_rows[row].meeting.id == id)
            return int(row);
    }
    return -1;
}

} // namespace nuvra
