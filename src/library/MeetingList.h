#pragma once

#include "library/MeetingResult.h"

#include <QListView>

namespace nuvra {

class MeetingHistoryModel;

// The history's list, for the keyboard and for screen readers. The arrow keys move between meeting
// rows and pass over the day titles; on the current row, A archives the meeting and Delete asks to
// delete it, as the row's buttons do. Each row is announced with its title, its keys and its
// actions ("Show in File Manager", "Archive", "Delete"), which a screen reader can invoke.
//
// It takes focus from the keyboard only: a click on a row is the row's own (reveal, archive,
// delete), and the current row is outlined only while the list has focus.
class MeetingList : public QListView {
    Q_OBJECT

public:
    MeetingList(MeetingHistoryModel* model, QWidget* parent = nullptr);

    // What a row's action ("Show in File Manager", "Archive" or "Delete") asks for, from the
    // keyboard or from a screen reader. False when the row is not a meeting's or the action unknown.
    bool triggerAction(int row, const QString& action);

Q_SIGNALS:
    void revealRequested(const nuvra::MeetingResult& meeting);
    void archiveRequested(const nuvra::MeetingResult& meeting);
    void deleteRequested(const nuvra::MeetingResult& meeting);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The meeting row nearest to `row` in the direction of `step` (1 down, -1 up), `row` itself
    // included, else the nearest the other way; invalid when the list holds no meeting.
    QModelIndex nearestMeeting(int row, int step) const;

    MeetingHistoryModel* m_model;
};

} // namespace nuvra
