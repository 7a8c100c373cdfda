#pragma once

#include "panels/MeasuredTreeView.h"

#include <QPersistentModelIndex>
#include <QPointer>

class QVariantAnimation;

namespace nuvra {

class UtteranceRow;

// The transcript panel's list: a tree view without branches rather than a list view, because a
// list view lays out every row again for any changed row, and a growing utterance changes one
// several times a second in a transcript of thousands; the tree measures only the row that
// changed, and rows out of sight are measured in steps (MeasuredTreeView). Its rows are drawn by
// an UtteranceRow. It hit-tests the pointer for the row (the
// speaker's name, the words) also where an editor lies over the row, and keeps the row's
// read-only editor on the row under the pointer so that its words can be selected. Main thread.
class TranscriptListView : public MeasuredTreeView {
    Q_OBJECT

public:
    static constexpr int scrollDurationMs = 200;

    explicit TranscriptListView(QWidget* parent = nullptr);

    void setRowDelegate(UtteranceRow* row);

    // The row whose read-only editor is open, if any.
    QModelIndex selectableRow() const { return m_selectable; }
    // Opens the read-only editor on this row (an invalid index: on none).
    void setSelectableRow(const QModelIndex& index);
    // Brings the last row to the bottom of the view with a short ease-out.
    void scrollToLastRow();

Q_SIGNALS:
    void speakerClicked(const QModelIndex& index);
    void textDoubleClicked(const QModelIndex& index);

protected:
    void noteWhereTheListStands() override;
    void followRange(int maximum) override;
    bool keepsReadingPlace() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    enum class Part { none, speaker, text };
    Part partAt(const QPoint& position, QModelIndex* index = nullptr) const;
    bool isScrolling() const;

    UtteranceRow* m_row = nullptr;
    QPersistentModelIndex m_selectable;
    QPersistentModelIndex m_pressedSpeaker;
    QVariantAnimation* m_scroll = nullptr;
    // While the scroll's own step moves the bar, as against the user.
    bool m_scrollStepping = false;
};

} // namespace nuvra
