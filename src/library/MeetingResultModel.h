#pragma once

#include "library/MeetingResult.h"

#include <QAbstractListModel>
#include <QList>

namespace nuvra {

// The search sheet's results, one row each, in the order the service gave them.
class MeetingResultModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ResultRole = Qt::UserRole + 1,
        UrlRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MeetingResult>& results() const { return m_results; }
    void setResults(QList<MeetingResult> results);
    // The row of the result with this address, or -1.
    int rowOf(const QUrl& url) const;

private:
    QList<MeetingResult> m_results;
};

} // namespace nuvra
