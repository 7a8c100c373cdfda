#pragma once

#include <QSortFilterProxyModel>
#include <QUuid>

namespace nuvra {

// The transcript panel's rows: the utterances of an UtteranceListModel whose text contains the
// search query, compared without regard to case but with accents as written, the query taken
// exactly as typed (spaces count). The speaker's label and name are never searched. An empty query
// lists every utterance. The utterance whose text is being edited always stays listed, so that a
// recogniser result that moves it out of the search cannot take the open editor away.
//
// Each row also reads as one accessible text (the time it was said, the speaker and the words),
// with what the user can do with it as its description.
// Main thread.
class TranscriptFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TranscriptFilterModel(QObject* parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString& query);

    // Keeps this utterance listed whatever the query; a null id keeps none.
    void setPinnedUtterance(const QUuid& utteranceId);

    // Whether an utterance's text answers the query.
    static bool matches(const QString& text, const QString& query);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_query;
    QUuid m_pinned;
};

} // namespace nuvra
