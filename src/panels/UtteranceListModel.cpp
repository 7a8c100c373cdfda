/*
 * Presents the session's utterances to views as a flat list without keeping a copy of them. The
 * only state is the number of rows announced so far; texts, labels and names are read from the
 * session whenever a view asks. Session signals move that count inside the begin/end calls Qt
 * requires, and anything that doesn't fit a single append falls back to a full reset.
 */
#include "panels/UtteranceListModel.h"

#include "engine/SessionManager.h"

#include <cmath>

namespace nuvra {

UtteranceListModel::UtteranceListModel(SessionManager& sessionManager, QObject* parent)
    : QAbstractListModel(parent)
    , m_sessionManager(sessionManager) {
    m_count = int(m_sessionManager.session().utterances.size());
    connect(&m_sessionManager, &SessionManager::utteranceInserted, this, &UtteranceListModel::insert);
    connect(&m_sessionManager, &SessionManager::utteranceUpdated, this, &UtteranceListModel::update);
    connect(&m_sessionManager, &SessionManager::sessionReplaced, this, &UtteranceListModel::reset);
    connect(&m_sessionManager, &SessionManager::speakerNamesChanged, this, [this] {
        // With no rows, index(m_count - 1) would be an invalid index, hence the check.
        if (m_count > 0)
            Q_EMIT dataChanged(index(0), index(m_count - 1), {DisplaySpeakerRole});
    });
    // Every change of the utterances comes with one of the signals above; a count that still
    // disagrees afterwards would leave rows reading past the list, so the model starts over.
    connect(&m_sessionManager, &SessionManager::sessionChanged, this, [this] {
        if (m_count != m_sessionManager.session().utterances.size())
            reset();
    });
}

QString UtteranceListModel::formatTimestamp(double seconds) {
    // NaN, infinity and negatives become 0 before the cast, which is undefined for values qint64
    // can't hold. 3725.9 gives 3725 whole seconds, 62 minutes and 5 left over: "62:05".
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(std::trunc(seconds)) : 0;
    const qint64 minutes = whole / 60;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(whole - minutes * 60, 2, 10, QLatin1Char('0'));
}

void UtteranceListModel::insert(int index) {
    const int size = int(m_sessionManager.session().utterances.size());
    // Only one row added at the end is announced as an insertion. If two arrive before the first
    // signal, with 5 rows announced and 7 in the session, the model resets to 7.
    if (index != m_count || size != m_count + 1) {
        reset();
        return;
    }
    beginInsertRows({}, index, index);
    // Must change between begin and end, so views still see the old row count when the insertion
    // is announced.
    m_count = size;
    endInsertRows();
}

void UtteranceListModel::update(int row) {
    if (row < 0 || row >= m_count)
        return;
    Q_EMIT dataChanged(index(row), index(row));
}

void UtteranceListModel::reset() {
    beginResetModel();
    m_count = int(m_sessionManager.session().utterances.size());
    endResetModel();
}

int UtteranceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

QVariant UtteranceListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MeetingSession& session = m_sessionManager.session();
    // checkIndex tests the row against m_count, which can exceed the session's list until a reset
    // catches up.
    if (index.row() >= session.utterances.size())
        return {};
    const Utterance& utterance = session.utterances[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return utterance.text;
    case SpeakerRole:
        return utterance.speaker;
    case DisplaySpeakerRole:
        return session.speakerNames.value(utterance.speaker, utterance.speaker);
    case TimestampRole:
        return utterance.timestamp;
    case TimestampTextRole:
        return formatTimestamp(utterance.timestamp);
    case UtteranceIdRole:
        return utterance.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> UtteranceListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SpeakerRole, "speaker");
    names.insert(DisplaySpeakerRole, "displaySpeaker");
    names.insert(TimestampRole, "timestamp");
    names.insert(TimestampTextRole, "timestampText");
    names.insert(UtteranceIdRole, "utteranceId");
    return names;
}

} // namespace nuvra
