#include "panels/MeasuredTreeView.h"

#include "panels/PanelListDelegate.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

namespace nuvra {

namespace {

// The longest a step of measuring holds the main thread; a loaded machine may stretch it.
constexpr qint64 measureStepNs = 4'000'000;

} // namespace

MeasuredTreeView::MeasuredTreeView(QWidget* parent)
    : WrappingTreeView(parent) {
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { noteWhereTheListStands(); });
    // The bar tells of a new range before it moves its value into it, so m_atEnd still says where
    // the list stood before the rows changed.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) { followRange(maximum); });
}

void MeasuredTreeView::setRowDelegate(PanelListDelegate* delegate) {
    m_delegate = delegate;
    delegate->setEstimatesUnmeasuredRows(true);
    setItemDelegate(delegate);
    if (!m_measureSteps) {
        m_measureSteps = new QTimer(this);
        m_measureSteps->setSingleShot(true);
        m_measureSteps->setInterval(0);
        connect(m_measureSteps, &QTimer::timeout, this, &MeasuredTreeView::measureStep);
    }
}

void MeasuredTreeView::noteWhereTheListStands() {
    const QScrollBar* bar = verticalScrollBar();
    m_atEnd = bar->value() >= bar->maximum();
}

void MeasuredTreeView::followRange(int maximum) {
    if (m_atEnd)
        verticalScrollBar()->setValue(maximum);
}

void MeasuredTreeView::remeasure(const QModelIndex& index) {
    if (index.isValid() && m_delegate) {
        m_delegate->measure(index);
        WrappingTreeView::dataChanged(index, index, {Qt::SizeHintRole});
    }
    updateEditorGeometries();
}

void MeasuredTreeView::remeasureAll() {
    relayOut();
    restartMeasureSteps();
}

void MeasuredTreeView::updateGeometries() {
    WrappingTreeView::updateGeometries();
    // A new layout guesses every row it has not measured. A new width, or other rows than before
    // (another meeting, a search), measures them all again in steps; one new utterance is in sight.
    measureRowsInView();
    const int rows = model() ? model()->rowCount() : 0;
    if (viewport()->width() != m_stepsWidth || qAbs(rows - m_stepsRowCount) > 1)
        restartMeasureSteps();
    m_stepsRowCount = rows;
}

void MeasuredTreeView::scrollContentsBy(int dx, int dy) {
    WrappingTreeView::scrollContentsBy(dx, dy);
    // Where the user left the list counts before the rows now in sight are measured: their new
    // heights must not take a list the user just scrolled up back to its end.
    noteWhereTheListStands();
    measureRowsInView();
}

void MeasuredTreeView::showEvent(QShowEvent* event) {
    WrappingTreeView::showEvent(event);
    measureRowsInView();
    restartMeasureSteps();
}

void MeasuredTreeView::measureRowsInView() {
    if (m_measuringInView || !m_delegate || !model() || !isVisible())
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
            if (!m_delegate->isMeasured(index)) {
                m_delegate->measure(index);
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

void MeasuredTreeView::restartMeasureSteps() {
    if (!m_measureSteps || !model())
        return;
    m_nextToMeasure = model()->rowCount() - 1;
    m_stepsWidth = viewport()->width();
    m_stepsRowCount = model()->rowCount();
    if (m_nextToMeasure >= 0 && isVisible())
        m_measureSteps->start();
}

void MeasuredTreeView::measureStep() {
    if (!m_delegate || !model() || !isVisible() || m_nextToMeasure < 0)
        return;
    m_nextToMeasure = qMin(m_nextToMeasure, model()->rowCount() - 1);
    QElapsedTimer timer;
    timer.start();
    int top = -1;
    int bottom = -1;
    int row = m_nextToMeasure;
    for (; row >= 0 && timer.nsecsElapsed() < measureStepNs; --row) {
        const QModelIndex index = model()->index(row, 0);
        if (m_delegate->isMeasured(index))
            continue;
        m_delegate->measure(index);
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

void MeasuredTreeView::applyMeasured(const QModelIndex& top, const QModelIndex& bottom,
                                     const QModelIndex& anchor) {
    const QPersistentModelIndex kept(anchor);
    const int keptTop = anchor.isValid() ? visualRect(anchor).top() : 0;
    // The rows were measured just now; the view takes their heights from the delegate's memory.
    WrappingTreeView::dataChanged(top, bottom, {Qt::SizeHintRole});
    // At the end the list keeps its end in view (followRange); elsewhere the rows the user reads do
    // not move when rows above them turn out taller or shorter than guessed.
    if (kept.isValid() && keepsReadingPlace()) {
        if (const int shift = visualRect(kept).top() - keptTop; shift != 0)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + shift);
    }
    updateEditorGeometries();
}

void MeasuredTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
    if (topLeft.row() == bottomRight.row()) {
        // A row that changed is measured as it is: it is most often the newest, in sight.
        if (m_delegate && topLeft.isValid())
            m_delegate->measure(topLeft);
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

} // namespace nuvra
