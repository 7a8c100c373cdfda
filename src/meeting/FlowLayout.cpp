/*
 * Wraps a row of items into as many lines as the given width needs. heightForWidth() and
 * setGeometry() share arrange(), the first only measuring and the second also placing, so the
 * height reported and the lines laid out follow the same breaks. The layout owns the items in its
 * list, whose order is the order on screen.
 */
#include "meeting/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace nuvra {

FlowLayout::FlowLayout(QWidget* parent, int spacing)
    : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// QLayout leaves deleting the items to its subclass; takeAt(0) returns null once the list is
// empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

void FlowLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    // A negative index is clamped to the front: with 3 items, -1 inserts at 0 and 9 at 3.
    m_items.insert(std::clamp(index, 0, int(m_items.size())), new QWidgetItemV2(widget));
    invalidate();
}

// Qt walks a layout by raising the index until it gets null, so an index out of range must be
// answered, not asserted.
QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

// Width and height are taken separately: items of 80x20 and 50x30 give 80x30, plus the margins.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // All on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? spacing() : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    // The base class stores the rectangle that geometry() returns.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    int top = area.top();
    int lineStart = 0;
    while (lineStart < m_items.size()) {
        // The items of this line: as many as fit, and at least one however wide.
        int lineEnd = lineStart;
        int used = 0;
        int lineHeight = 0;
        for (; lineEnd < m_items.size(); ++lineEnd) {
            const QLayoutItem* item = m_items.at(lineEnd);
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            // With 100 to fill, a gap of 6 and three items of 40, `needed` runs 40, 86, 132, so
            // the third starts the next line. The first item is taken whatever its width, so each
            // pass moves on and the outer loop ends.
            const int needed = (used > 0 ? used + gap : 0) + hint.width();
            if (used > 0 && needed > area.width())
                break;
            used = needed;
            lineHeight = std::max(lineHeight, hint.height());
        }
        if (apply) {
            int left = area.left();
            for (int index = lineStart; index < lineEnd; ++index) {
                QLayoutItem* item = m_items.at(index);
                if (item->isEmpty())
                    continue;
                const QSize hint = item->sizeHint();
                // An item wider than the whole line is cut to the line's width.
                const int width = std::min(hint.width(), area.width());
                item->setGeometry(QRect(left, top + (lineHeight - hint.height()) / 2, width, hint.height()));
                left += width + gap;
            }
        }
        if (used > 0)
            top += lineHeight + gap;
        lineStart = lineEnd;
    }
    // The last line added a gap below itself, which is taken off again.
    const int height = top > area.top() ? top - gap - area.top() : 0;
    const QMargins margins = contentsMargins();
    return height + margins.top() + margins.bottom();
}

} // namespace nuvra
