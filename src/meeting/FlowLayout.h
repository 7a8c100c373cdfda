#pragma once

#include <QLayout>
#include <QList>

namespace nuvra {

// Lays its items out left to right at their size hints and starts a new line where the next one
// would pass the right edge; each line is as tall as its tallest item, the others centred in it. It
// is as tall as its lines at the width it is given, and as narrow as its widest item, so a row of
// many items never widens the page it stands in.
class FlowLayout : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    // Puts `widget` at `index` among the items (at the end for an index past them).
    void insertWidget(int index, QWidget* widget);
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measuring when `apply` is false) and returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
};

} // namespace nuvra
