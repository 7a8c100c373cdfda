#pragma once

#include "library/MeetingResult.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <vector>

namespace nuvra {

// One day group of the history: "Today", "Yesterday", "This Week" or "Earlier", with its meetings
// newest first.
struct MeetingGroup {
    QString title;
    QList<MeetingResult> meetings;

    friend bool operator==(const MeetingGroup&, const MeetingGroup&) = default;
};

// The history's rows: each group's title as a section row, followed by its meetings.
class MeetingHistoryModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // The MeetingResult of a meeting row; nothing on a section row.
        ResultRole = Qt::UserRole + 1,
        IsSectionRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setGroups(const QList<MeetingGroup>& groups);
    // Takes the meeting's row away, and its section's row with the last one of a group.
    void removeMeeting(const QUrl& id);

    bool isSection(int row) const;
    const MeetingResult* meetingAt(int row) const;
    // The row of a meeting, or -1.
    int rowOf(const QUrl& id) const;

private:
    struct Row {
        bool section = false;
        QString title;
        MeetingResult meeting;
    };
    std::vector<Row> m_rows;
};

} // namespace nuvra
