#include "panels/TranscriptListView.h"

#include "panels/UtteranceRow.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

namespace nuvra {

TranscriptListView::TranscriptListView(QWidget* parent)
    : WrappingTreeView(parent) {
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
            [this, bar] { m_atBottom = bar->value() >= bar->maximum(); });
    connect(bar, &QScrollBar::valueChanged, this, &TranscriptListView::noteWhereTheListStands);
    // The bar tells of a new range before it moves its value into it, so m_atBottom still says
    // where the list stood before the row grew.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (isScrolling())
            m_scroll->setEndValue(maximum);
        else if (m_atBottom)
            bar->setValue(maximum);
    });
}

namespace {

// The longest a step of measuring holds the main thread.
constexpr qint64 measureStepNs = 8'000'000;

} // namespace

void TranscriptListView::setRowDelegate(UtteranceRow* row) {
    m_row = row;
    row->setEstimatesUnmeasuredRows(true);
    setItemDelegate(row);
    if (!m_measureSteps) {
        m_measureSteps = new QTimer(this);
        m_measureSteps->setSingleShot(true);
        m_measureSteps->setInterval(0);
        connect(m_measureSteps, &QTimer::timeout, this, &TranscriptListView::measureStep);
    }
}

void TranscriptListView::remeasure(const QModelIndex& index) {
    if (index.isValid()) {
        UtteranceRow::Measuring measuring(m_row, index);
        WrappingTreeView::dataChanged(index, index, {Qt::SizeHintRole});
    }
    updateEditorGeometries();
}

void TranscriptListView::updateGeometries() {
    WrappingTreeView::updateGeometries();
    // A new layout guesses every row it has not measured. A new width, or other rows than before
    // (another meeting, a search), measures them all again in steps; one new utterance is in sight.
    measureRowsInView();
    const int rows = model() ? model()->rowCount() : 0;
    if (viewport()->width() != m_stepsWidth || qAbs(rows - m_stepsRowCount) > 1)
        restartMeasureSteps();
    m_stepsRowCount = rows;
}

void TranscriptListView::remeasureAll() {
    relayOut();
    restartMeasureSteps();
}

void TranscriptListView::scrollContentsBy(int dx, int dy) {
    WrappingTreeView::scrollContentsBy(dx, dy);
    // Where the user left the list counts before the rows now in sight are measured: their new
    // heights must not take a list the user just scrolled up back to its end.
    noteWhereTheListStands();
    measureRowsInView();
}

void TranscriptListView::noteWhereTheListStands() {
    const QScrollBar* bar = verticalScrollBar();
    // The user moving the list while it scrolls to a new row takes it over: the scroll ends where
    // the user put the list. (A range that shrinks under the scroll only holds it at the end.)
    if (isScrolling() && !m_scrollStepping && bar->value() < bar->maximum())
        m_scroll->stop();
    // The steps of the scroll to a new row are on their way to the end.
    if (!isScrolling())
        m_atBottom = bar->value() >= bar->maximum();
}

void TranscriptListView::showEvent(QShowEvent* event) {
    WrappingTreeView::showEvent(event);
    measureRowsInView();
    restartMeasureSteps();
}

void TranscriptListView::measureRowsInView() {
    if (m_measuringInView || !m_row || !model() || !isVisible())
        return;
    const QScopedValueRollback guard(m_measuringInView, true);
    // A measured row may be shorter than its guess and bring further rows into sight.
    for (int pass = 0; pass < 16; ++pass) {
        const int height = viewport()->height();
        QModelIndex top;
        QModelIndex bottom;
        QModelIndex anchor;
        for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
            if (visualRect(index).top() >= height)
                break;
            if (!m_row->isMeasured(index)) {
                m_row->measure(index);
                if (!top.isValid())
                    top = index;
                bottom = index;
            } else if (!anchor.isValid()) {
                anchor = index;
            }
        }
        if (!top.isValid())
            return;
        applyMeasured(top, bottom, anchor);
    }
}

void TranscriptListView::restartMeasureSteps() {
    if (!m_measureSteps || !model())
        return;
    m_nextToMeasure = model()->rowCount() - 1;
    m_stepsWidth = viewport()->width();
    m_stepsRowCount = model()->rowCount();
    if (m_nextToMeasure >= 0 && isVisible())
        m_measureSteps->start();
}

void TranscriptListView::measureStep() {
    if (!m_row || !model() || !isVisible() || m_nextToMeasure < 0)
        return;
    m_nextToMeasure = qMin(m_nextToMeasure, model()->rowCount() - 1);
    QElapsedTimer timer;
    timer.start();
    int top = -1;
    int bottom = -1;
    int row = m_nextToMeasure;
    for (; row >= 0 && timer.nsecsElapsed() < measureStepNs; --row) {
        const QModelIndex index = model()->index(row, 0);
        if (m_row->isMeasured(index))
            continue;
        m_row->measure(index);
        top = row;
        if (bottom < 0)
            bottom = row;
    }
    m_nextToMeasure = row;
    if (top >= 0)
        applyMeasured(model()->index(top, 0), model()->index(bottom, 0), indexAt(QPoint(0, 0)));
    if (m_nextToMeasure >= 0)
        m_measureSteps->start();
}

void TranscriptListView::applyMeasured(const QModelIndex& top, const QModelIndex& bottom,
                                       const QModelIndex& anchor) {
    const QPersistentModelIndex kept(anchor);
    const int keptTop = anchor.isValid() ? visualRect(anchor).top() : 0;
    // The rows were measured just now; the view takes their heights from the row's memory.
    WrappingTreeView::dataChanged(top, bottom, {Qt::SizeHintRole});
    // At the end the list keeps its end in view (the range's handler); elsewhere the rows the user
    // reads do not move when rows above them turn out taller or shorter than guessed.
    if (kept.isValid() && !m_atBottom && !isScrolling()) {
        if (const int shift = visualRect(kept).top() - keptTop; shift != 0)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + shift);
    }
    updateEditorGeometries();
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

void TranscriptListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
    if (topLeft.row() == bottomRight.row()) {
        // A row that changed is measured as it is: it is most often the newest, in sight.
        UtteranceRow::Measuring measuring(m_row, topLeft);
        WrappingTreeView::dataChanged(topLeft, bottomRight, roles);
    } else {
        // Many rows (a speaker's new name): those in sight now, the others in steps.
        WrappingTreeView::dataChanged(topLeft, bottomRight, roles);
        measureRowsInView();
        restartMeasureSteps();
    }
    // A row that grew moves the rows below it, and with them their open editors.
    updateEditorGeometries();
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
    WrappingTreeView::mousePressEvent(event);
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
    WrappingTreeView::mouseReleaseEvent(event);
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
    WrappingTreeView::mouseDoubleClickEvent(event);
}

void TranscriptListView::mouseMoveEvent(QMouseEvent* event) {
    QModelIndex index;
    const Part part = partAt(event->position().toPoint(), &index);
    viewport()->setCursor(part == Part::speaker ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Only while no button is held: a drag selects in the editor where it began.
    if (event->buttons() == Qt::NoButton)
        setSelectableRow(index);
    WrappingTreeView::mouseMoveEvent(event);
}

bool TranscriptListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave && m_selectable.isValid()) {
        // A selection the user is about to copy (its editor has the focus) stays until the pointer
        // moves over another row.
        QWidget* editor = indexWidget(m_selectable);
        if (!editor || !editor->hasFocus())
            setSelectableRow(QModelIndex());
    }
    return WrappingTreeView::viewportEvent(event);
}

} // namespace nuvra
