#pragma once

#include "panels/WrappingTreeView.h"

#include <QPersistentModelIndex>
#include <QPointer>

class QTimer;
class QVariantAnimation;

namespace nuvra {

class UtteranceRow;

// The transcript panel's list: a tree view without branches rather than a list view, because a
// list view lays out every row again for any changed row, and a growing utterance changes one
// several times a second in a transcript of thousands; the tree measures only the row that
// changed. Its rows are drawn by an UtteranceRow. It hit-tests the pointer for the row (the
// speaker's name, the words) also where an editor lies over the row, and keeps the row's
// read-only editor on the row under the pointer so that its words can be selected. Main thread.
class TranscriptListView : public WrappingTreeView {
    Q_OBJECT

public:
    static constexpr int scrollDurationMs = 200;

    explicit TranscriptListView(QWidget* parent = nullptr);

    void setRowDelegate(UtteranceRow* row);

    // Measures one row again, after what it shows changed size without a change of the model.
    void remeasure(const QModelIndex& index);
    // The row whose read-only editor is open, if any.
    QModelIndex selectableRow() const { return m_selectable; }
    // Opens the read-only editor on this row (an invalid index: on none).
    void setSelectableRow(const QModelIndex& index);
    // Measures every row anew (a new text size): those in sight at once, the others in steps.
    void remeasureAll();
    // Brings the last row to the bottom of the view with a short ease-out.
    void scrollToLastRow();

Q_SIGNALS:
    void speakerClicked(const QModelIndex& index);
    void textDoubleClicked(const QModelIndex& index);

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    enum class Part { none, speaker, text };
    Part partAt(const QPoint& position, QModelIndex* index = nullptr) const;
    bool isScrolling() const;
    void noteWhereTheListStands();
    // Rows are guessed until measured: the rows in sight are measured at once (again until no guessed
    // row is in sight), the others in short steps from the newest back, so that opening or widening
    // the list over a long meeting never holds the window.
    void measureRowsInView();
    void measureStep();
    void restartMeasureSteps();
    // Takes the measured heights of these rows; the rows the user sees stay where they are.
    void applyMeasured(const QModelIndex& top, const QModelIndex& bottom, const QModelIndex& anchor);

    UtteranceRow* m_row = nullptr;
    QPersistentModelIndex m_selectable;
    QPersistentModelIndex m_pressedSpeaker;
    QVariantAnimation* m_scroll = nullptr;
    // Whether the list shows its end, as the user last left it: a row that grows there keeps the
    // end in view, and one that grows while the user reads further up moves nothing.
    bool m_atBottom = true;
    bool m_measuringInView = false;
    // While the scroll's own step moves the bar, as against the user.
    bool m_scrollStepping = false;
    QTimer* m_measureSteps = nullptr;
    // The row the next step measures from, going back towards the first; -1: all measured.
    int m_nextToMeasure = -1;
    // The width and the number of rows the steps last started over.
    int m_stepsWidth = -1;
    int m_stepsRowCount = 0;
};

} // namespace nuvra
