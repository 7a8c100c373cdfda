/*
 * Presents the session manager's chat messages as a flat list without copying them. m_sessionId
 * and m_count record what the views were last told, and follow compares them with the session
 * after each signal to choose between a reset, an insertion and nothing. data reads the text
 * straight from the current session.
 */
#include "panels/ChatMessageListModel.h"

#include "engine/SessionManager.h"

namespace nuvra {

ChatMessageListModel::ChatMessageListModel(SessionManager& sessionManager, QObject* parent)
    : QAbstractListModel(parent)
    , m_sessionManager(sessionManager) {
    // Takes the present state as the starting point, so messages stored earlier are rows from the
    // outset and need no insert signal.
    m_sessionId = m_sessionManager.session().id;
    m_count = int(m_sessionManager.session().chatMessages.size());
    connect(&m_sessionManager, &SessionManager::chatMessageAppended, this, &ChatMessageListModel::follow);
    connect(&m_sessionManager, &SessionManager::sessionReplaced, this, &ChatMessageListModel::follow);
}

void ChatMessageListModel::follow() {
    const MeetingSession& session = m_sessionManager.session();
    const int count = int(session.chatMessages.size());
    // A shorter list of the same session also resets, because an insertion cannot express lost
    // rows.
    if (session.id != m_sessionId || count < m_count) {
        beginResetModel();
        m_sessionId = session.id;
        m_count = count;
        endResetModel();
        return;
    }
    if (count == m_count)
        return;
    // Covers every message added since the last call: from 3 known to 5 stored, rows 3 to 4 are
    // inserted. m_count changes between begin and end, as views expect of rowCount.
    beginInsertRows({}, m_count, count - 1);
    m_count = count;
    endInsertRows();
}

int ChatMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

QVariant ChatMessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto& messages = m_sessionManager.session().chatMessages;
    // The session may already hold fewer messages than m_count until follow has run, so a valid
    // index is still checked against the list itself.
    if (index.row() >= messages.size())
        return {};
    const MeetingSession::ChatMessage& message = messages[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case AnswerRole:
        return message.answer;
    case QuestionRole:
        return message.question;
    case MessageIdRole:
        return message.id;
    case TimestampRole:
        return message.timestamp.secondsSinceReference();
    case Qt::AccessibleTextRole:
        return QStringLiteral("Question: %1. Answer: %2").arg(message.question, message.answer);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(QuestionRole, "question");
    names.insert(AnswerRole, "answer");
    names.insert(MessageIdRole, "messageId");
    names.insert(TimestampRole, "timestamp");
    return names;
}

} // namespace nuvra
