#include "panels/TranscriptListView.h"

#include "panels/UtteranceRow.h"

#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVariantAnimation>

namespace nuvra {

TranscriptListView::TranscriptListView(QWidget* parent)
    : MeasuredTreeView(parent) {
    setObjectName(QStringLiteral("transcriptList"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The pointer's row gets the read-only editor without a button held.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The list's padding above the first row and below the last; the rows pad their sides.
    setViewportMargins(0, 16, 0, 16);

    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(scrollDurationMs);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QScopedValueRollback stepping(m_scrollStepping, true);
        verticalScrollBar()->setValue(value.toInt());
    });

    QScrollBar* bar = verticalScrollBar();
    connect(m_scroll, &QVariantAnimation::finished, this,
            [this, bar] { m_atEnd = bar->value() >= bar->maximum(); });
}

void TranscriptListView::setRowDelegate(UtteranceRow* row) {
    m_row = row;
    MeasuredTreeView::setRowDelegate(row);
}

void TranscriptListView::followRange(int maximum) {
    if (isScrolling())
        m_scroll->setEndValue(maximum);
    else
        MeasuredTreeView::followRange(maximum);
}

bool TranscriptListView::keepsReadingPlace() const {
    return MeasuredTreeView::keepsReadingPlace() && !isScrolling();
}

void TranscriptListView::noteWhereTheListStands() {
    const QScrollBar* bar = verticalScrollBar();
    // The user moving the list while it scrolls to a new row takes it over: the scroll ends where
    // the user put the list. (A range that shrinks under the scroll only holds it at the end.)
    if (isScrolling() && !m_scrollStepping && bar->value() < bar->maximum())
        m_scroll->stop();
    // The steps of the scroll to a new row are on their way to the end.
    if (!isScrolling())
        MeasuredTreeView::noteWhereTheListStands();
}

void TranscriptListView::setSelectableRow(const QModelIndex& index) {
    if (index == m_selectable)
        return;
    if (m_selectable.isValid() && !(m_row && m_row->isEditing(m_selectable))) {
        // A focused editor that goes hands the focus to the next widget in the window, which would
        // be the search field with its text selected; the focus simply ends with the editor.
        if (QWidget* editor = indexWidget(m_selectable); editor && editor->hasFocus())
            editor->clearFocus();
        closePersistentEditor(m_selectable);
    }
    m_selectable = QPersistentModelIndex();
    // The row being edited has its own editor.
    if (!index.isValid() || !m_row || m_row->isEditing(index))
        return;
    m_selectable = index;
    openPersistentEditor(index);
}

void TranscriptListView::scrollToLastRow() {
    // Once the new row has its place: the tree lays new rows out on a later turn.
    executeDelayedItemsLayout();
    QScrollBar* bar = verticalScrollBar();
    m_scroll->stop();
    if (bar->value() == bar->maximum())
        return;
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(bar->maximum());
    m_scroll->start();
}

bool TranscriptListView::isScrolling() const {
    return m_scroll->state() == QAbstractAnimation::Running;
}

TranscriptListView::Part TranscriptListView::partAt(const QPoint& position, QModelIndex* found) const {
    const QModelIndex index = indexAt(position);
    if (found)
        *found = index;
    if (!index.isValid() || !m_row)
        return Part::none;
    const QRect row = visualRect(index);
    if (m_row->speakerRect(row, index).contains(position))
        return Part::speaker;
    if (m_row->textRect(row, index).contains(position))
        return Part::text;
    return Part::none;
}

void TranscriptListView::mousePressEvent(QMouseEvent* event) {
    QModelIndex index;
    if (event->button() == Qt::LeftButton && partAt(event->position().toPoint(), &index) == Part::speaker) {
        m_pressedSpeaker = index;
        event->accept();
        return;
    }
    m_pressedSpeaker = QPersistentModelIndex();
    MeasuredTreeView::mousePressEvent(event);
}

void TranscriptListView::mouseReleaseEvent(QMouseEvent* event) {
    QModelIndex index;
    const Part part = partAt(event->position().toPoint(), &index);
    const QPersistentModelIndex pressed = std::exchange(m_pressedSpeaker, QPersistentModelIndex());
    if (event->button() == Qt::LeftButton && pressed.isValid()) {
        // A click is a press and a release on the same name.
        if (part == Part::speaker && index == pressed)
            Q_EMIT speakerClicked(index);
        event->accept();
        return;
    }
    MeasuredTreeView::mouseReleaseEvent(event);
}

void TranscriptListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QModelIndex index;
    const Part part = partAt(event->position().toPoint(), &index);
    if (event->button() == Qt::LeftButton && part == Part::text && !(m_row && m_row->isEditing(index))) {
        Q_EMIT textDoubleClicked(index);
        event->accept();
        return;
    }
    if (part == Part::speaker) {
        // The second click of a double click on the name is a click of its own.
        m_pressedSpeaker = index;
        event->accept();
        return;
    }
    MeasuredTreeView::mouseDoubleClickEvent(event);
}

void TranscriptListView::mouseMoveEvent(QMouseEvent* event) {
    QModelIndex index;
    const Part part = partAt(event->position().toPoint(), &index);
    viewport()->setCursor(part == Part::speaker ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Only while no button is held: a drag selects in the editor where it began.
    if (event->buttons() == Qt::NoButton)
        setSelectableRow(index);
    MeasuredTreeView::mouseMoveEvent(event);
}

bool TranscriptListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave && m_selectable.isValid()) {
        // A selection the user is about to copy (its editor has the focus) stays until the pointer
        // moves over another row.
        QWidget* editor = indexWidget(m_selectable);
        if (!editor || !editor->hasFocus())
            setSelectableRow(QModelIndex());
    }
    return MeasuredTreeView::viewportEvent(event);
}

} // namespace nuvra
