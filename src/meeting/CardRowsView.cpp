#include "meeting/CardRowsView.h"

#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>

namespace nuvra {

namespace {

constexpr int roleProperty = QTextFormat::UserProperty + 1;

} // namespace

CardRowsView::CardRowsView(QWidget* parent)
    : QTextEdit(parent) {
    setObjectName(QStringLiteral("CardRowsView"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // It is as tall as its text, so there is nothing to scroll to. Only while a layout has it at a
    // height still to be corrected could the text edit scroll (to its cursor at the end of the text,
    // as it does when first shown), and the first rows would stay out of sight once it is corrected.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != 0)
            verticalScrollBar()->setValue(0);
    });
    followPalette();
}

void CardRowsView::beginRows() {
    QTextCursor(document()).beginEditBlock();
}

void CardRowsView::endRows() {
    QTextCursor(document()).endEditBlock();
    contentChanged();
}

QTextCursor CardRowsView::appendBlock(const QTextBlockFormat& format) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The document starts with one empty block, which the first row takes.
    if (std::exchange(m_empty, false))
        cursor.setBlockFormat(format);
    else
        cursor.insertBlock(format, QTextCharFormat());
    return cursor;
}

void CardRowsView::addRow(const Row& row) {
    QPixmap picture;
    if (!row.symbol.isEmpty())
        picture = row.picture.isNull() ? symbolPixmap(row.symbol, row.symbolTint) : row.picture;
    // A row is at least as tall as its symbol reaches, as a symbol beside a label makes it; a row of
    // one line (nearly all of them) keeps the room below the symbol.
    const qreal side = picture.isNull() ? 0 : picture.height() / picture.devicePixelRatio();
    const qreal reach = row.symbolOnFirstLine ? side : row.symbolDown + side;
    const qreal below = std::max<qreal>(0, reach - QFontMetricsF(row.font).height());
    QTextBlockFormat block;
    block.setLeftMargin(row.symbolColumn + row.gap);
    block.setBottomMargin(row.spaceAfter + below);
    block.setProperty(roleProperty, row.role);
    QTextCharFormat format;
    format.setFont(row.font);
    if (row.textColor)
        format.setForeground(*row.textColor);
    QTextCursor cursor = appendBlock(block);
    // A line break inside the row's text stays inside the row, as a label would show it.
    QString text = row.text;
    text.replace(u'\n', QChar::LineSeparator);
    cursor.insertText(text, format);
    if (!row.symbol.isEmpty())
        m_markers.append({cursor.block().blockNumber(), row.symbol, picture, row.symbolColumn, row.symbolDown,
                          row.symbolOnFirstLine});
    contentChanged();
}

void CardRowsView::addDivider(int spaceAfter) {
    QTextBlockFormat block;
    block.setLineHeight(1, QTextBlockFormat::FixedHeight);
    block.setBottomMargin(spaceAfter);
    QTextCursor cursor = appendBlock(block);
    m_dividers.append(cursor.block().blockNumber());
    contentChanged();
}

QPixmap CardRowsView::symbolPixmap(const QString& symbol, const QColor& tint) {
    const QString key = symbol + u'/' + QString::number(tint.rgba(), 16);
    if (const auto known = m_pixmaps.constFind(key); known != m_pixmaps.cend())
        return *known;
    const int side = fontMetrics().height();
    const QPixmap pixmap = SymbolIcon::icon(symbol, tint).pixmap(QSize(side, side), devicePixelRatioF());
    m_pixmaps.insert(key, pixmap);
    return pixmap;
}

QStringList CardRowsView::rowTexts(const QString& role) const {
    QStringList texts;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().stringProperty(roleProperty) != role)
            continue;
        QString text = block.text();
        text.replace(QChar::LineSeparator, u'\n');
        texts.append(text);
    }
    return texts;
}

QStringList CardRowsView::rowSymbols() const {
    QStringList symbols;
    for (const Marker& marker : m_markers)
        symbols.append(marker.symbol);
    return symbols;
}

void CardRowsView::contentChanged() {
    m_heights.clear();
    updateGeometry();
    holdHeight();
}

void CardRowsView::holdHeight() {
    // The layouts around it settle on guesses for widths it does not have yet, and cache what they
    // were told. Its height at the width it has is kept as its minimum, so no layout squeezes it below
    // its text, and a layout that placed it at any other height is asked again.
    if (!isVisible())
        return;
    const int exact = exactHeight(width());
    if (minimumHeight() != exact)
        setMinimumHeight(exact);
    else if (height() != exact)
        updateGeometry();
}

int CardRowsView::heightForWidth(int width) const {
    // Only the width it has is laid out exactly. The layouts around it also ask about widths it
    // never gets (their own size hints, a window not yet at its size), and an exact answer would lay
    // every row out again for each and leave the document at that width; those get a guess scaled
    // from the exact height. A new width it is then given is measured once it has it (resizeEvent).
    if (!isVisible()) {
        m_guessed = true;
        return estimatedHeight(width);
    }
    const int shown = this->width();
    if (width != shown) {
        const int exact = exactHeight(shown);
        const int guessShown = std::max(1, estimatedHeight(shown));
        return int(std::lround(double(exact) * estimatedHeight(width) / guessShown));
    }
    return exactHeight(width);
}

int CardRowsView::exactHeight(int width) const {
    if (const auto known = m_heights.constFind(width); known != m_heights.cend())
        return *known;
    QTextDocument* text = document();
    if (text->textWidth() != width)
        text->setTextWidth(width);
    const int height = int(std::ceil(text->documentLayout()->documentSize().height()));
    m_heights.insert(width, height);
    return height;
}

int CardRowsView::estimatedHeight(int width) const {
    // Each row's text on as many lines as its length asks for at this width, and its space below.
    const QFontMetrics metrics = fontMetrics();
    const int averageWidth = std::max(1, metrics.averageCharWidth());
    int height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const int textWidth = std::max(averageWidth, width - int(format.leftMargin()));
        const int lines = 1 + int(block.length()) * averageWidth / textWidth;
        height += lines * metrics.lineSpacing() + int(format.bottomMargin());
    }
    return height;
}

QSize CardRowsView::sizeHint() const {
    // Its height follows its width: the hint is the height at the width it has.
    const int width = isVisible() ? this->width() : 200;
    return {width, heightForWidth(width)};
}

void CardRowsView::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    if (std::exchange(m_guessed, false))
        updateGeometry();
    holdHeight();
}

QSize CardRowsView::minimumSizeHint() const {
    return {80, 0};
}

void CardRowsView::followPalette() {
    // Meeting text is drawn in the window's text colour, as the labels around the card are.
    const QColor text = palette().color(QPalette::WindowText);
    if (palette().color(QPalette::Text) == text)
        return;
    QPalette own = palette();
    own.setColor(QPalette::Text, text);
    setPalette(own);
}

void CardRowsView::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        contentChanged();
    else if (event->type() == QEvent::PaletteChange)
        followPalette();
}

void CardRowsView::resizeEvent(QResizeEvent* event) {
    // Already laid out at this width when its height was asked for: the text edit would lay the
    // whole document out again for nothing.
    if (document()->textWidth() == viewport()->width()) {
        QAbstractScrollArea::resizeEvent(event);
        viewport()->update();
    } else {
        QTextEdit::resizeEvent(event);
    }
    holdHeight();
}

void CardRowsView::wheelEvent(QWheelEvent* event) {
    // It never scrolls (nor zooms): the page around it does.
    event->ignore();
}

void CardRowsView::paintEvent(QPaintEvent* event) {
    QTextDocument* text = document();
    if (text->textWidth() != viewport()->width())
        text->setTextWidth(viewport()->width());
    QTextEdit::paintEvent(event);
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect dirty = event->rect();
    QPainter painter(viewport());
    for (const Marker& marker : std::as_const(m_markers)) {
        const QTextBlock block = text->findBlockByNumber(marker.block);
        const QRectF rect = layout->blockBoundingRect(block).translated(offset);
        if (rect.bottom() < dirty.top() || rect.top() > dirty.bottom())
            continue;
        const qreal side = marker.pixmap.height() / marker.pixmap.devicePixelRatio();
        qreal top = rect.top() + marker.down;
        if (marker.onFirstLine && block.layout() && block.layout()->lineCount() > 0)
            top = rect.top() + (block.layout()->lineAt(0).height() - side) / 2;
        painter.drawPixmap(QPointF(std::round((marker.column - side) / 2.0), std::round(top)), marker.pixmap);
    }
    const QColor line = NuvraTheme::separator();
    for (int number : std::as_const(m_dividers)) {
        const QRectF rect = layout->blockBoundingRect(text->findBlockByNumber(number)).translated(offset);
        if (rect.bottom() < dirty.top() || rect.top() > dirty.bottom())
            continue;
        painter.fillRect(QRectF(0, std::round(rect.top()), viewport()->width(), 1), line);
    }
}

} // namespace nuvra
