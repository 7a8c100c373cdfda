#include "panels/WrappingTreeView.h"

#include <QResizeEvent>

namespace nuvra {

void WrappingTreeView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        doItemsLayout();
}

} // namespace nuvra
