/*
 * Drives a list that mixes day titles with meetings, so that the keyboard and screen readers act
 * on meetings. Cursor moves and row removals that end on a title go through nearestMeeting to
 * reach a meeting row. Key presses and screen-reader actions both end in triggerAction, which
 * turns an action's name into one of the list's signals. For accessibility, a factory installed by
 * the first list's constructor gives Qt a MeetingListAccessible, which builds a
 * MeetingListRowAccessible when a row is first asked for and keeps its id in m_rows for reuse.
 */
#include "library/MeetingList.h"

#include "library/MeetingHistoryModel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QPointer>

#include <vector>

namespace nuvra {

namespace {

// The names of a row's actions, as its menu words them.
QString meetingListReveal() {
    // The action names double as identifiers: actionNames hands them out and triggerAction
    // compares against them, so both must take the text from these functions.
    return QStringLiteral("Show in File Manager");
}

QString meetingListArchive() {
    return QStringLiteral("Archive");
}

QString meetingListDelete() {
    return QStringLiteral("Delete");
}

// The bounds come first, so the row -1 of an invalid index gives false without asking the model.
bool isMeetingRow(const QAbstractItemModel* model, int row) {
    return row >= 0 && row < model->rowCount() &&
           !model->index(row, 0).data(MeetingHistoryModel::IsSectionRole).toBool();
}

// One row of the list as a screen reader sees it: a day title as a heading, a meeting as a list
// item with the actions of its buttons and menu. It follows its row through insertions and
// removals, and is no longer valid once the row is gone.
class MeetingListRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MeetingListRowAccessible(MeetingList* list, const QModelIndex& index)
        : m_list(list)
        , m_index(index) {}

    bool isValid() const override { return m_list && m_index.isValid(); }
    // A row has no QObject through which Qt could find its interface, so MeetingListAccessible
    // registers it and deletes it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name:
            return m_index.data(Qt::DisplayRole).toString();
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::Role role() const override {
        return isMeeting() ? QAccessible::ListItem : QAccessible::Heading;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (!m_list->viewport()->rect().intersects(m_list->visualRect(m_index)))
            state.invisible = state.offscreen = true;
        if (isMeeting()) {
            state.focusable = true;
            state.focused = m_list->hasFocus() && m_list->currentIndex() == m_index;
        }
        return state;
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect area = m_list->visualRect(m_index);
        return QRect(m_list->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        if (!isMeeting())
            return {};
        return {meetingListReveal(), meetingListArchive(), meetingListDelete()};
    }
    // These keys must match the ones keyPressEvent handles; revealing has none.
    QStringList keyBindingsForAction(const QString& action) const override {
        if (!isMeeting())
            return {};
        if (action == meetingListArchive())
            return {QStringLiteral("A")};
        if (action == meetingListDelete())
            return {QStringLiteral("Delete")};
        return {};
    }
    // Day titles pass this check too; triggerAction turns a row down when meetingAt gives null.
    void doAction(const QString& action) override {
        if (isValid())
            m_list->triggerAction(m_index.row(), action);
    }

    int row() const { return m_index.row(); }

private:
    bool isMeeting() const { return isValid() && isMeetingRow(m_index.model(), m_index.row()); }

    // Goes null when the list is destroyed, so isValid turns false for a row interface that
    // outlives its list.
    QPointer<MeetingList> m_list;
    QPersistentModelIndex m_index;
};

// The list as a screen reader sees it: its rows as children, numbered as the list numbers them
// when it tells of the current row. A row's interface lives as long as its row.
class MeetingListAccessible : public QAccessibleWidget {
public:
    explicit MeetingListAccessible(MeetingList* list)
        : QAccessibleWidget(list, QAccessible::List) {}

    ~MeetingListAccessible() override {
        for (QAccessible::Id id : m_rows)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->model() ? list()->model()->rowCount() : 0; }

    // Finds a row's interface by the row's present number, not by its place in m_rows, and creates
    // one only if none is found. With interfaces made for rows 1 and 3, removing row 0 makes them
    // answer for rows 0 and 2.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Has to run before the search: it drops ids whose interface is gone, which the loop below
        // would otherwise dereference as null.
        forgetRemovedRows();
        for (QAccessible::Id id : m_rows) {
            auto* row = static_cast<MeetingListRowAccessible*>(QAccessible::accessibleInterface(id));
            if (row->row() == index)
                return row;
        }
        auto* row = new MeetingListRowAccessible(list(), list()->model()->index(index, 0));
        m_rows.push_back(QAccessible::registerAccessibleInterface(row));
        return row;
    }

    // The pointer is matched against the known rows before the cast, so a foreign interface gives
    // -1. A row already removed gives -1 as well, from its invalid index.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (QAccessible::Id id : m_rows) {
            if (QAccessible::accessibleInterface(id) == child)
                return static_cast<const MeetingListRowAccessible*>(child)->row();
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        if (!list()->hasFocus() || !list()->currentIndex().isValid())
            return nullptr;
        return child(list()->currentIndex().row());
    }

private:
    MeetingList* list() const { return static_cast<MeetingList*>(widget()); }

    // The interfaces of rows the model has taken away or reset.
    void forgetRemovedRows() const {
        // An id stays only while its interface exists and its row is still in the model; an
        // interface left without a row is deleted along with its id.
        std::erase_if(m_rows, [](QAccessible::Id id) {
            QAccessibleInterface* row = QAccessible::accessibleInterface(id);
            if (row && row->isValid())
                return false;
            if (row)
                QAccessible::deleteAccessibleInterface(id);
            return true;
        });
    }

    mutable std::vector<QAccessible::Id> m_rows;
};

QAccessibleInterface* meetingListAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(MeetingList::staticMetaObject.className()))
        return new MeetingListAccessible(static_cast<MeetingList*>(object));
    return nullptr;
}

} // namespace

MeetingList::MeetingList(MeetingHistoryModel* model, QWidget* parent)
    : QListView(parent)
    , m_model(model) {
    static const bool installed = [] {
        QAccessible::installFactory(meetingListAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // The view connects to the model here, ahead of the connection below. Qt calls slots in
    // connection order, so the view has handled a removal before the lambda reads the current row.
    setModel(model);
    setFocusPolicy(Qt::TabFocus);
    // A removed current row leaves the keyboard on a neighbour, which may be a day title; it moves on
    // to a meeting, so that A and Delete keep a row to act on.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        const QModelIndex current = currentIndex();
        if (!current.isValid() || isMeetingRow(m_model, current.row()))
            return;
        const QModelIndex meeting = nearestMeeting(current.row(), 1);
        if (meeting.isValid())
            setCurrentIndex(meeting);
    });
}

// Searches from `row` in the direction of `step`, then from the neighbour on the other side the
// opposite way. With a title at 0 and a meeting at 1, row 0 and step -1 check 0, run off the top,
// then find 1. `step` must not be 0, or the first loop would never leave a title.
QModelIndex MeetingList::nearestMeeting(int row, int step) const {
    for (int next = row; next >= 0 && next < m_model->rowCount(); next += step) {
        if (isMeetingRow(m_model, next))
            return m_model->index(next);
    }
    for (int next = row - step; next >= 0 && next < m_model->rowCount(); next -= step) {
        if (isMeetingRow(m_model, next))
            return m_model->index(next);
    }
    return {};
}

bool MeetingList::triggerAction(int row, const QString& action) {
    const MeetingResult* meeting = m_model->meetingAt(row);
    if (!meeting)
        return false;
    // A copy: the request may take the row away.
    const MeetingResult requested = *meeting;
    if (action == meetingListReveal())
        Q_EMIT revealRequested(requested);
    else if (action == meetingListArchive())
        Q_EMIT archiveRequested(requested);
    else if (action == meetingListDelete())
        Q_EMIT deleteRequested(requested);
    else
        return false;
    return true;
}

QModelIndex MeetingList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex moved = QListView::moveCursor(cursorAction, modifiers);
    if (!moved.isValid() || isMeetingRow(m_model, moved.row()))
        return moved;
    // A day title is no stop: on to the meeting beyond it in the direction of the move, else back.
    const bool upwards = cursorAction == MoveUp || cursorAction == MovePageUp ||
                         cursorAction == MovePrevious || cursorAction == MoveLeft || cursorAction == MoveEnd;
    // Up from a first meeting at row 1 lands on the title at 0; the search finds nothing above and
    // returns 1, so the cursor stays. MoveEnd counts as upwards because nothing lies below the
    // last row, while MoveHome searches down from the top.
    const QModelIndex meeting = nearestMeeting(moved.row(), upwards ? -1 : 1);
    return meeting.isValid() ? meeting : currentIndex();
}

void MeetingList::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out, so Delete on the keypad counts too, while Ctrl+A goes to the
    // base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int row = currentIndex().row();
    // The key is used up only if triggerAction accepts the row; otherwise the base class gets it.
    if (plain && event->key() == Qt::Key_Delete && triggerAction(row, meetingListDelete()))
        return;
    if (plain && event->key() == Qt::Key_A && triggerAction(row, meetingListArchive()))
        return;
    QListView::keyPressEvent(event);
}

} // namespace nuvra
