#pragma once

#include <QTreeView>

namespace nuvra {

// A list of the live panels, drawn row by row by its delegate: no header, branches, frame,
// selection or keyboard focus of its own, scrolled by the pixel and never sideways, over the
// panel's own background. Its rows wrap their text: a new width means new row heights.
class WrappingTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit WrappingTreeView(QWidget* parent = nullptr);

    // Lays the rows out again (a new text size) once, on the next paint or question about a row's
    // place, however many changes come before.
    void relayOut() { scheduleDelayedItemsLayout(); }

protected:
    bool viewportEvent(QEvent* event) override;
};

} // namespace nuvra
