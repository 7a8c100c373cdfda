/*
 * Serves a flat list of results to views, giving each row's headline, whole result or address by
 * role, and replaces the entire list in one model reset.
 */
#include "library/MeetingResultModel.h"

namespace nuvra {

int MeetingResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant MeetingResultModel::data(const QModelIndex& index, int role) const {
    // Rejects an index whose row is outside the list, since the lookup below does no range check
    // of its own that could fail gracefully.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return {};
    const MeetingResult& result = m_results[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return result.headline();
    case ResultRole:
        return QVariant::fromValue(result);
    case UrlRole:
        return result.url;
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingResultModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ResultRole, "result");
    names.insert(UrlRole, "url");
    return names;
}

void MeetingResultModel::setResults(QList<MeetingResult> results) {
    // A new search answers with a new list; rows are not matched up between two answers.
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

int MeetingResultModel::rowOf(const QUrl& url) const {
    // The first match wins, so of two results with one address only the earlier row is found.
    for (qsizetype row = 0; row < m_results.size(); ++row) {
        if (m_results[row].url == url)
            return int(row);
    }
    return -1;
}

} // namespace nuvra
