#pragma once

#include "panels/WrappingTreeView.h"

class QTimer;

namespace nuvra {

class PanelListDelegate;

// A wrapping list over a meeting's worth of rows that opens, and takes a new width, without holding
// the window: shaping the words of thousands of rows takes the better part of a second. Rows are
// guessed from the length of their words until measured; the rows in sight are measured at once
// (again until no guessed row is in sight), the others in short steps on later turns of the event
// loop, from the newest back. Measured rows above the ones the user reads do not move them, and a
// list that shows its end keeps it in view as its rows turn out taller or shorter than guessed, or
// grow. It opens at its end. Main thread.
class MeasuredTreeView : public WrappingTreeView {
    Q_OBJECT

public:
    explicit MeasuredTreeView(QWidget* parent = nullptr);

    // The delegate draws and measures the rows; the list has it guess the rows it has not measured.
    void setRowDelegate(PanelListDelegate* delegate);

    // Measures one row again, after what it shows changed size without a change of the model.
    void remeasure(const QModelIndex& index);
    // Measures every row anew (a new text size): those in sight at once, the others in steps.
    void remeasureAll();

protected:
    // Where the user left the list, noted when its scroll bar moves, before the rows it brought
    // into sight are measured.
    virtual void noteWhereTheListStands();
    // The scroll bar's range changed (rows measured, grown or added): a list at its end stays there.
    virtual void followRange(int maximum);
    // Whether rows measured above the ones in sight keep those in place, rather than the end.
    virtual bool keepsReadingPlace() const { return !m_atEnd; }
    // Whether the list shows its end, as the user last left it.
    bool m_atEnd = true;

    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void measureRowsInView();
    void measureStep();
    void restartMeasureSteps();
    // Takes the measured heights of these rows; the rows the user sees stay where they are.
    void applyMeasured(const QModelIndex& top, const QModelIndex& bottom, const QModelIndex& anchor);

    PanelListDelegate* m_delegate = nullptr;
    bool m_measuringInView = false;
    QTimer* m_measureSteps = nullptr;
    // The row the next step measures from, going back towards the first; -1: all measured.
    int m_nextToMeasure = -1;
    // The width and the number of rows the steps last started over.
    int m_stepsWidth = -1;
    int m_stepsRowCount = 0;
};

} // namespace nuvra
