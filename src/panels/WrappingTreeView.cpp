#include "panels/WrappingTreeView.h"

#include <QResizeEvent>

namespace nuvra {

WrappingTreeView::WrappingTreeView(QWidget* parent)
    : QTreeView(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // The panel opens and closes the sections, never a click on the row itself.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

bool WrappingTreeView::viewportEvent(QEvent* event) {
    // The rows wrap anew at a new width: of the view, or of its viewport alone when a scroll bar
    // comes or goes, else their last lines would be cut at the heights of the old width. The
    // layout waits for the next paint or question about a row's place, so a resize in steps lays
    // out once.
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->oldSize().width() != resize->size().width())
            scheduleDelayedItemsLayout();
    }
    return QTreeView::viewportEvent(event);
}

} // namespace nuvra
