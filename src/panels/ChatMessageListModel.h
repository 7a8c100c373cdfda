#pragma once

#include <QAbstractListModel>
#include <QUuid>

namespace nuvra {

class SessionManager;

// The live chat's exchanges of the current meeting, one row per question and answer in the order
// they were stored. An exchange only ever arrives at the end, so the model inserts that one row; a
// session of another id lists anew (reset). Main thread.
class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        QuestionRole = Qt::UserRole + 1,
        AnswerRole,
        MessageIdRole,
        TimestampRole, // seconds since the reference date
    };
    Q_ENUM(Role)

    explicit ChatMessageListModel(SessionManager& sessionManager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole is the answer; Qt::AccessibleTextRole reads question and answer.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void follow();

    SessionManager& m_sessionManager;
    QUuid m_sessionId;
    int m_count = 0;
};

} // namespace nuvra
