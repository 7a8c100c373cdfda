#pragma once

#include <QTreeView>

namespace nuvra {

// A list whose rows wrap their text: a new width means new row heights.
class WrappingTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace nuvra
