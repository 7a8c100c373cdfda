#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QTextEdit>

#include <optional>

namespace nuvra {

// The rows of a review card (a symbol in a column of its own with the text beside it, headings and
// dividers) drawn in one read-only document instead of a widget per row: a card of hundreds of rows
// is one widget, so the review of a long meeting shows quickly and a change elsewhere on the page
// does not lay every row out again. It is as tall as its text at its width and never scrolls; the
// text is plain and selectable. The symbols and dividers are painted beside the document, not held
// in it, so a selection copies the rows' text alone.
class CardRowsView : public QTextEdit {
    Q_OBJECT

public:
    explicit CardRowsView(QWidget* parent = nullptr);

    // A row: its symbol (as tall as the widget font's line) centred in a column `symbolColumn` wide,
    // `symbolDown` below the row's top, or centred on its first line; the text starts `gap` after
    // the column and has `spaceAfter` below it. `role` names the kind of row for rowTexts().
    struct Row {
        QString role;
        QString text;
        QFont font;
        std::optional<QColor> textColor;
        QString symbol;
        QColor symbolTint;
        // Drawn instead of the symbol's picture, which then only names it.
        QPixmap picture;
        int symbolColumn = 14;
        int symbolDown = 2;
        bool symbolOnFirstLine = false;
        int gap = 8;
        int spaceAfter = 8;
    };
    // Rows and dividers added in between are laid out once, at the end, not one by one.
    void beginRows();
    void endRows();
    void addRow(const Row& row);
    // A hairline across the card, with `spaceAfter` below it (the row above gives the space above).
    void addDivider(int spaceAfter);

    // The texts of the rows of one role, in order, as shown.
    QStringList rowTexts(const QString& role) const;
    int dividerCount() const { return int(m_dividers.size()); }
    // The symbols' names, in the order of their rows.
    QStringList rowSymbols() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Marker {
        int block;
        QString symbol;
        QPixmap pixmap;
        int column;
        int down;
        bool onFirstLine;
    };
    QTextCursor appendBlock(const QTextBlockFormat& format);
    QPixmap symbolPixmap(const QString& symbol, const QColor& tint);
    void followPalette();
    void contentChanged();
    void holdHeight();
    int estimatedHeight(int width) const;
    int exactHeight(int width) const;

    QList<Marker> m_markers;
    QList<int> m_dividers;
    // One drawing per symbol and tint: a card repeats the same few symbols on every row.
    QHash<QString, QPixmap> m_pixmaps;
    bool m_empty = true;
    mutable QHash<int, int> m_heights;
    mutable bool m_guessed = false;
};

} // namespace nuvra
