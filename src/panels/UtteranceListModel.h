#pragma once

#include <QAbstractListModel>

namespace nuvra {

class SessionManager;

// The transcript of the current meeting, one row per utterance in session order. It follows the
// session manager's row signals: a new utterance inserts one row, a partial result that grows an
// utterance changes that one row, a renamed speaker changes the rows' display names, and another
// session resets. A long meeting has thousands of rows and the recognizer sends several updates a
// second, so no signal walks the rows. Main thread.
class UtteranceListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // Qt::DisplayRole is the utterance's text.
        SpeakerRole = Qt::UserRole + 1, // the raw label, "You", "Speaker 2"
        DisplaySpeakerRole,             // the name the user gave the label, else the label
        TimestampRole,                  // seconds since recognition started
        TimestampTextRole,              // "62:05"
        UtteranceIdRole,
    };
    Q_ENUM(Role)

    explicit UtteranceListModel(SessionManager& sessionManager, QObject* parent = nullptr);

    // Whole seconds of a timestamp as "%02d:%02d", minutes not wrapped into hours ("62:05"); a
    // negative or unreadable time reads as "00:00".
    static QString formatTimestamp(double seconds);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void insert(int index);
    void update(int index);
    void reset();

    SessionManager& m_sessionManager;
    // The rows announced so far; the session holds the new row already when its signal comes.
    int m_count = 0;
};

} // namespace nuvra
