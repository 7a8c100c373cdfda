/*
 * Decides which transcript rows a search leaves listed and words each row for screen readers. A
 * changed query or pin refilters the rows, and filterAcceptsRow then lets the pinned utterance
 * through or hands the row's text to matches. The data method answers the two accessibility roles
 * itself and passes other roles on.
 */
#include "panels/TranscriptFilterModel.h"

#include "panels/UtteranceListModel.h"
#include "panels/UtteranceRow.h"

namespace nuvra {

TranscriptFilterModel::TranscriptFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent) {
    // The utterances stay in the order they were said; the proxy never sorts.
    setDynamicSortFilter(true);
}

void TranscriptFilterModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    invalidateRowsFilter();
}

void TranscriptFilterModel::setPinnedUtterance(const QUuid& utteranceId) {
    if (utteranceId == m_pinned)
        return;
    m_pinned = utteranceId;
    // With an empty query every row passes already, so a new pin changes nothing until setQuery
    // refilters.
    if (!m_query.isEmpty())
        invalidateRowsFilter();
}

bool TranscriptFilterModel::matches(const QString& text, const QString& query) {
    return query.isEmpty() || text.contains(query, Qt::CaseInsensitive);
}

bool TranscriptFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_query.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // The null check comes first, so that with no pin a row whose id reads as null is not taken
    // for the pinned one.
    if (!m_pinned.isNull() && index.data(UtteranceListModel::UtteranceIdRole).toUuid() == m_pinned)
        return true;
    return matches(index.data(Qt::DisplayRole).toString(), m_query);
}

QVariant TranscriptFilterModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole)
        return QSortFilterProxyModel::data(index, role);
    if (!index.isValid())
        return {};
    const QString speaker = index.data(UtteranceListModel::DisplaySpeakerRole).toString();
    if (role == Qt::AccessibleDescriptionRole)
        return UtteranceRow::accessibleHint(speaker);
    return UtteranceRow::accessibleText(index.data(UtteranceListModel::TimestampRole).toDouble(), speaker,
                                        index.data(Qt::DisplayRole).toString());
}

} // namespace nuvra
