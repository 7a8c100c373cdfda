/*
 * Turns a meeting into a PDF by way of a display list. layOut() places the elements on one endless
 * page, recording them in m_items and the heights where a page may end in m_breaks, then cuts that
 * page into the slices of m_pages. paintPage() shifts one slice into view and paints the elements
 * that touch it. The layout has to come first, on the device that will be painted, since
 * pageSize() and paintPage() read its results. writePdf() runs the whole sequence and replaces the
 * target file only at the end.
 */
#include "PDFSummaryView.h"

#include "core/FileWrite.h"
#include "core/MeetingText.h"

#include "ui/SymbolIcon.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace nuvra {

namespace {

QColor grey(double level) {
    return QColor::fromRgbF(float(level), float(level), float(level));
}
QColor rgb(double red, double green, double blue) {
    return QColor::fromRgbF(float(red), float(green), float(blue));
}
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

const QColor foreground = Qt::black;
const QColor secondary = grey(0.45);
const QColor tertiary = grey(0.65);
const QColor cardBackground = grey(0.97);

// The width between the side margins, shared by the header, the cards and the footer.
constexpr double column = PDFSummaryView::pageWidth - 2 * PDFSummaryView::margin;
constexpr double cardInset = 14;
constexpr double cardRadius = 10;
constexpr double sectionSpacing = 20;
constexpr double cardSpacing = 6;

QFont pageFont(double pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sizes are in pixels, not points, so they share the unit of the layout's coordinates;
    // writePdf() sets 72 dots per inch, which makes one pixel one point.
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(weight);
    // Ligatures would reach the PDF as single glyphs ("ﬀ"), and then a search for "offsite" or
    // pdftotext would not find the word; scripts that need shaping are still shaped.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QFont titleFont() {
    QFont font = pageFont(24, QFont::Light);
    font.setFamilies({QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    return font;
}

// Draws symbols from their bundled drawings as vectors, each in one colour. A page of a long meeting
// draws the same few symbols a thousand times, so each drawing is read and parsed once per colour.
class SymbolPainter {
public:
    // A symbol without a usable drawing becomes a plain ring in its colour, so the place laid out
    // for it is not left blank. The ring is drawn 1 inside the box to keep its stroke within it.
    void draw(QPainter& painter, const QString& symbolName, const QRectF& box, const QColor& color) {
        QSvgRenderer* renderer = rendererFor(symbolName, color);
        if (!renderer) {
            painter.save();
            painter.setPen(QPen(color, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(box.adjusted(1, 1, -1, -1));
            painter.restore();
            return;
        }
        renderer->render(&painter, box);
    }

private:
    // The map owns the renderers and its entries do not move, so the returned pointer stays valid
    // as long as this painter. A missing drawing is stored as null and is not looked up again.
    QSvgRenderer* rendererFor(const QString& symbolName, const QColor& color) {
        const QString key = symbolName + QLatin1Char('|') + color.name(QColor::HexArgb);
        auto found = m_renderers.find(key);
        if (found != m_renderers.end())
            return found->second.get();
        std::unique_ptr<QSvgRenderer> renderer;
        QFile file(QStringLiteral(":/nuvra/symbols/%1.svg").arg(symbolName));
        if (SymbolIcon::hasBundledDrawing(symbolName) && file.open(QIODevice::ReadOnly)) {
            QByteArray drawing = file.readAll();
            // The colour is written into the SVG source before it is parsed, which is why the key
            // holds the colour as well as the name.
            drawing.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
            renderer = std::make_unique<QSvgRenderer>(drawing);
            renderer->setAspectRatioMode(Qt::KeepAspectRatio);
        }
        return m_renderers.emplace(key, std::move(renderer)).first->second.get();
    }

    std::map<QString, std::unique_ptr<QSvgRenderer>> m_renderers;
};

// The page's fixed colours: it prints the same in a light or dark appearance.
QColor questionBlue() {
    return rgb(0.25, 0.47, 0.85);
}
QColor factGreen() {
    return rgb(0.18, 0.70, 0.45);
}
QColor connectionPurple() {
    return rgb(0.55, 0.35, 0.82);
}
QColor accent() {
    return rgb(1.00, 0.23, 0.19);
}
QColor warningOrange() {
    return rgb(0.90, 0.55, 0.15);
}
QColor dividerGrey() {
    return grey(0.85);
}

// Without a default case, a compiler that checks switches can point out a category added later. A
// value outside the listed cases falls through to the question colour.
QColor categoryColor(SuggestionCategory category) {
    switch (category) {
    case SuggestionCategory::question:
        return questionBlue();
    case SuggestionCategory::fact:
        return factGreen();
    case SuggestionCategory::connection:
        return connectionPurple();
    }
    return questionBlue();
}

} // namespace

// One element of the display list. `rect` is in the coordinates of the uncut page, so it may span
// several slices. `symbol` is set only for Kind::symbol and `layout` only for Kind::text; for a
// card, `color` tints the border and the bar at the left, not the fill.
struct PDFSummaryView::Item {
    enum class Kind { text, symbol, dot, card, divider };
    Kind kind = Kind::text;
    QRectF rect;
    QColor color;
    QString symbol;
    std::shared_ptr<QTextLayout> layout;
};

// Builds the display list top to bottom; `y` is the top of the next element in page coordinates.
class PageBuilder {
public:
    using Item = PDFSummaryView::Item;

    // Keeps references to both lists, so they must outlive the builder. `device` supplies the font
    // metrics, which decide where lines wrap.
    PageBuilder(QPaintDevice* device, std::vector<Item>& items, std::vector<double>& breaks)
        : m_device(device)
        , m_items(items)
        , m_breaks(breaks) {}

    // Lays `text` out within `width` at (x, y); returns its height. Every line top may end a page.
    double text(const QString& value, const QFont& font, const QColor& color, double x, double y,
                double width) {
        QString shown = value;
        // QTextLayout does not start a new line at '\n', but does at a line separator.
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        auto layout = std::make_shared<QTextLayout>(shown, font, m_device);
        QTextOption option;
        // A word longer than the line, such as a web address, is broken inside instead of running
        // past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        double height = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            // Only the tops of the later lines are recorded: three lines of 13 at y = 100 give
            // breaks at 113 and 126. Whether a page may end above the first line is left to the
            // caller, through pageMayEndAt().
            if (height > 0)
                m_breaks.push_back(y + height);
            height += line.height();
        }
        layout->endLayout();
        Item item;
        item.kind = Item::Kind::text;
        // Line positions are relative to this rectangle's corner; paintItems() adds the two to
        // find the page a line belongs to.
        item.rect = QRectF(x, y, width, height);
        item.color = color;
        item.layout = std::move(layout);
        m_items.push_back(std::move(item));
        return height;
    }

    double textWidth(const QString& value, const QFont& font) const {
        QTextLayout layout(value, font, m_device);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough that the text stays on one line, so the natural width is that of the whole
        // text.
        line.setLineWidth(1e6);
        layout.endLayout();
        return line.naturalTextWidth();
    }

    // Measured on a sample letter, so a row can be centred before its text is laid out.
    double lineHeight(const QFont& font) const {
        QTextLayout layout(QStringLiteral("X"), font, m_device);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return line.height();
    }

    void symbol(const QString& name, const QRectF& box, const QColor& color) {
        Item item;
        item.kind = Item::Kind::symbol;
        item.rect = box;
        item.color = color;
        item.symbol = name;
        m_items.push_back(std::move(item));
    }

    void shape(Item::Kind kind, const QRectF& rect, const QColor& color) {
        Item item;
        item.kind = kind;
        item.rect = rect;
        item.color = color;
        m_items.push_back(std::move(item));
    }

    // The order of calls does not matter, since layOut() sorts the breaks before it uses them.
    void pageMayEndAt(double y) { m_breaks.push_back(y); }

    // A row of a symbol beside a wrapped text, aligned at their tops: returns the row's height.
    double symbolRow(const QString& name, double symbolSize, const QColor& symbolColor, double symbolDrop,
                     double symbolBoxWidth, double gap, const QString& value, const QFont& font, double x,
                     double y, double width) {
        pageMayEndAt(y);
        // A symbol smaller than its box is centred in it, and the text starts after the box. A
        // symbol of 9 in a box of 14 with a gap of 8 sits 2.5 in, with the text 22 in.
        const double boxWidth = std::max(symbolBoxWidth, symbolSize);
        symbol(name, QRectF(x + (boxWidth - symbolSize) / 2, y + symbolDrop, symbolSize, symbolSize),
               symbolColor);
        const double textHeight =
            text(value, font, foreground, x + boxWidth + gap, y, width - boxWidth - gap);
        // A short text still leaves room for the whole symbol, including its drop below the row's
        // top.
        return std::max(textHeight, symbolDrop + symbolSize);
    }

    // The card heading: its symbol in the card colour and, 6 to its right, its title, centred on
    // each other.
    double cardHeading(const QString& name, const QString& title, const QColor& color, double x, double y) {
        pageMayEndAt(y);
        const QFont font = pageFont(14, QFont::DemiBold);
        const double height = lineHeight(font);
        const double symbolSize = 13;
        // The taller of title and symbol sets the row, and the other is moved down by half the
        // difference.
        const double rowHeight = std::max(height, symbolSize);
        symbol(name, QRectF(x, y + (rowHeight - symbolSize) / 2, symbolSize, symbolSize), color);
        text(title, font, foreground, x + symbolSize + 6, y + (rowHeight - height) / 2, column);
        return rowHeight;
    }

private:
    QPaintDevice* m_device;
    std::vector<Item>& m_items;
    std::vector<double>& m_breaks;
};

PDFSummaryView::PDFSummaryView(MeetingSession session)
    : m_session(std::move(session)) {}

// Defined here, where Item is complete: destroying or moving a vector of items needs the full
// type.
PDFSummaryView::~PDFSummaryView() = default;
PDFSummaryView::PDFSummaryView(PDFSummaryView&&) noexcept = default;
PDFSummaryView& PDFSummaryView::operator=(PDFSummaryView&&) noexcept = default;

// `y` moves down the page from the top margin, and each section adds its own height to it. Earlier
// results are cleared first, so the method can run again, for another device for instance.
void PDFSummaryView::layOut(QPaintDevice* device) {
    m_items.clear();
    m_breaks.clear();
    m_pages.clear();
    PageBuilder page(device, m_items, m_breaks);
    const MeetingSession& session = m_session;
    const double left = margin;
    double y = margin;

    // Header: the title, the line of duration and counts, and a divider, 8 apart.
    y += page.text(MeetingText::reviewTitle(session), titleFont(), foreground, left, y, column);
    y += 8;
    page.pageMayEndAt(y);
    {
        const QFont font = pageFont(9, QFont::Normal);
        const double height = std::max(page.lineHeight(font), 9.0);
        const QList<std::pair<QString, QString>> labels = {
            {QStringLiteral("clock"), session.formattedDuration()},
            {QStringLiteral("text.quote"),
             QString::number(session.utterances.size()) + QStringLiteral(" segments")},
            {QStringLiteral("brain.head.profile"),
             QString::number(session.suggestions.size()) + QStringLiteral(" suggestions")},
        };
        // `x` moves along the row: a symbol of 9, a gap of 4, the label's measured width, then 16
        // before the next symbol. Each label may use only what is left of the column.
        double x = left;
        for (const auto& [symbolName, label] : labels) {
            page.symbol(symbolName, QRectF(x, y + (height - 9) / 2, 9, 9), secondary);
            x += 9 + 4;
            page.text(label, font, secondary, x, y + (height - page.lineHeight(font)) / 2,
                      column - (x - left));
            x += page.textWidth(label, font) + 16;
        }
        y += height;
    }
    y += 8;
    page.shape(Item::Kind::divider, QRectF(left, y, column, 1), dividerGrey());
    y += 1;

    const QFont rowFont = pageFont(11, QFont::Normal);
    const double inner = column - 2 * cardInset;
    const double innerLeft = left + cardInset;

    // Index of the current card's first item in m_items. It has to be set just before each call of
    // card(), which inserts the frame there.
    size_t cardStart = 0;
    // One card: its frame around what `content` lays out from the heading down.
    auto card = [&](const QColor& color, const QString& symbolName, const QString& title, auto content) {
        y += sectionSpacing;
        const double top = y;
        double cursor = top + cardInset;
        cursor += page.cardHeading(symbolName, title, color, innerLeft, cursor) + 4;
        content(cursor);
        const double bottom = cursor + cardInset;
        Item frame;
        frame.kind = Item::Kind::card;
        frame.rect = QRectF(left, top, column, bottom - top);
        frame.color = color;
        // The frame goes under the card's content.
        m_items.insert(m_items.begin() + qsizetype(cardStart), std::move(frame));
        y = bottom;
    };

    // A section with nothing to show gets no card and no spacing.
    if (session.summary && !session.summary->isEmpty()) {
        cardStart = m_items.size();
        card(questionBlue(), QStringLiteral("doc.text"), QStringLiteral("Summary"), [&](double& cursor) {
            for (const QString& line : MeetingText::summaryPoints(*session.summary)) {
                cursor += cardSpacing;
                page.pageMayEndAt(cursor);
                page.shape(Item::Kind::dot, QRectF(innerLeft, cursor + 5, 6, 6), questionBlue());
                // The dot starts 5 below the row's top and is 6 tall, so the row is at least 11.
                cursor +=
                    std::max(page.text(line, rowFont, foreground, innerLeft + 14, cursor, inner - 14), 11.0);
            }
        });
    }

    if (!session.actionItems.isEmpty()) {
        cardStart = m_items.size();
        card(accent(), QStringLiteral("checklist"), QStringLiteral("Action Items"), [&](double& cursor) {
            for (const QString& item : session.actionItems) {
                cursor += cardSpacing;
                // The box is as wide as the symbol, 10, and the gap is 8, so the text starts 18 in
                // and wraps under itself, not under the symbol.
                cursor +=
                    page.symbolRow(QStringLiteral("square"), 10, warningOrange(), 1, 10, 8,
                                   MeetingText::actionItemDisplay(item), rowFont, innerLeft, cursor, inner);
            }
        });
    }

    // The card lists what activeSuggestions() returns, while the header counts the whole
    // `suggestions` list, so the two numbers can differ.
    const QList<Suggestion> active = session.activeSuggestions();
    if (!active.isEmpty()) {
        cardStart = m_items.size();
        card(connectionPurple(), QStringLiteral("sparkles"), QStringLiteral("AI Suggestions"),
             [&](double& cursor) {
                 const QFont headingFont = pageFont(11, QFont::DemiBold);
                 // Groups appear in the order of allSuggestionCategories(), and within a group the
                 // suggestions keep the order of the list. An empty group gets no heading.
                 for (SuggestionCategory category : allSuggestionCategories()) {
                     QList<Suggestion> group;
                     for (const Suggestion& suggestion : active)
                         if (suggestion.category == category)
                             group << suggestion;
                     if (group.isEmpty())
                         continue;
                     const QString symbol = symbolName(category);
                     const QColor color = categoryColor(category);
                     cursor += cardSpacing + 4;
                     page.pageMayEndAt(cursor);
                     const double height = std::max(page.lineHeight(headingFont), 10.0);
                     page.symbol(symbol, QRectF(innerLeft, cursor + (height - 10) / 2, 10, 10), color);
                     page.text(displayName(category), headingFont, color, innerLeft + 14,
                               cursor + (height - page.lineHeight(headingFont)) / 2, inner - 14);
                     cursor += height;
                     for (const Suggestion& suggestion : group) {
                         cursor += cardSpacing;
                         // The symbol's box is 14 wide here, so the texts start at 22, further in
                         // than the group's heading at 14.
                         cursor += page.symbolRow(symbol, 9, color, 2, 14, 8, suggestion.text, rowFont,
                                                  innerLeft, cursor, inner);
                     }
                 }
             });
    }

    if (!session.chatMessages.isEmpty()) {
        cardStart = m_items.size();
        card(accent(), QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("Live Chat"),
             [&](double& cursor) {
                 const QFont questionFont = pageFont(11, QFont::Medium);
                 // last() needs a list that is not empty, which the condition around this card
                 // ensures.
                 const QUuid lastId = session.chatMessages.last().id;
                 for (const MeetingSession::ChatMessage& message : session.chatMessages) {
                     cursor += cardSpacing + 4;
                     cursor += page.symbolRow(QStringLiteral("person.fill"), 9, accent(), 2, 9, 6,
                                              message.question, questionFont, innerLeft, cursor, inner);
                     cursor += 4;
                     cursor += page.symbolRow(QStringLiteral("brain.head.profile"), 9, connectionPurple(), 2,
                                              9, 6, message.answer, rowFont, innerLeft, cursor, inner);
                     cursor += 4;
                     if (message.id != lastId) {
                         cursor += cardSpacing;
                         // A page may end just above the divider, which then opens the next page.
                         page.pageMayEndAt(cursor);
                         page.shape(Item::Kind::divider, QRectF(innerLeft, cursor, inner, 1), dividerGrey());
                         cursor += 1;
                     }
                 }
             });
    }

    // Footer, centred, 8 more above it.
    y += sectionSpacing + 8;
    page.pageMayEndAt(y);
    {
        const QFont font = pageFont(8, QFont::Light);
        const QString footer = QStringLiteral("Generated by Nuvra");
        const double width = page.textWidth(footer, font);
        // The width is rounded up with 1 to spare, so a rounding difference between measuring and
        // laying out cannot wrap the footer.
        y += page.text(footer, font, tertiary, left + (column - width) / 2, y, std::ceil(width) + 1);
    }
    m_contentHeight = y - margin;

    // Pages: one as tall as the content while that stays within the largest page, else slices that
    // each end at the last break that fits.
    std::sort(m_breaks.begin(), m_breaks.end());
    // The breaks must be sorted by now, because the search below is a binary one.
    const double end = margin + m_contentHeight;
    const double room = maxPageHeight - 2 * margin;
    double top = margin;
    while (end - top > room) {
        double bottom = top + room;
        // Finds the first break past the limit; the one before it is the last that fits. With top
        // = 50 and room = 1000 the limit is 1050, so of breaks at 980, 1040 and 1060 the page ends
        // at 1040, where the next one starts.
        auto fit = std::upper_bound(m_breaks.begin(), m_breaks.end(), top + room);
        // When no break lies between the page's top and its limit, the page is cut at full height.
        // `top` thus grows in each pass and the loop ends.
        if (fit != m_breaks.begin() && *std::prev(fit) > top)
            bottom = *std::prev(fit);
        m_pages.push_back({top, bottom});
        top = bottom;
    }
    // Added in every case, so there is at least one page after layOut(); writePdf() relies on page
    // 0.
    m_pages.push_back({top, end});
}

QSizeF PDFSummaryView::pageSize(int page) const {
    if (page < 0 || page >= pageCount())
        return {};
    const Slice& slice = m_pages[size_t(page)];
    // Pages differ in height: each is its slice plus a margin above and below, and the last is
    // only as tall as what remains.
    return {pageWidth, slice.bottom - slice.top + 2 * margin};
}

void PDFSummaryView::paintPage(QPainter& painter, int page) const {
    if (page < 0 || page >= pageCount())
        return;
    const Slice& slice = m_pages[size_t(page)];
    const QSizeF size = pageSize(page);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted first, since the text and card colours are fixed for a white page.
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (pageCount() > 1) {
        // A slice of the tall page: what lies beyond its breaks belongs to the pages before and after.
        painter.setClipRect(QRectF(0, margin, pageWidth, slice.bottom - slice.top));
    }
    // Moves the slice's top to the margin: with slice.top = 1040, an element at 1060 is drawn 20
    // below the margin. The clip is set before this because it is given in page coordinates.
    painter.translate(0, margin - slice.top);
    paintItems(painter, slice.top, slice.bottom);
    painter.restore();
}

// Items are painted in list order, so a card's frame comes before its content. The slack absorbs
// rounding at the breaks, where one item's bottom and the slice's top are meant to be equal.
void PDFSummaryView::paintItems(QPainter& painter, double top, double bottom) const {
    // Only what lies on this page is drawn: a clipped text would still be in the PDF's text.
    constexpr double slack = 0.01;
    SymbolPainter symbols;
    for (const Item& item : m_items) {
        // A card that crosses a break passes this test on each page it touches and is drawn whole
        // there; the clip keeps the part that belongs.
        if (item.rect.bottom() <= top + slack || item.rect.top() >= bottom - slack)
            continue;
        switch (item.kind) {
        case Item::Kind::card: {
            QPainterPath shape;
            shape.addRoundedRect(item.rect, cardRadius, cardRadius);
            painter.fillPath(shape, cardBackground);
            // The border lies inside the card's edge.
            QPainterPath border;
            // A stroke of 1 lies half on either side of its path, hence the inset of 0.5; the
            // radius shrinks with it so the corners stay parallel.
            border.addRoundedRect(item.rect.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5,
                                  cardRadius - 0.5);
            painter.strokePath(border, QPen(withOpacity(item.color, 0.2), 1));
            QPainterPath bar;
            bar.addRect(QRectF(item.rect.left(), item.rect.top(), 3, item.rect.height()));
            // Intersecting the bar with the card's shape rounds its outer corners to match the
            // card.
            painter.fillPath(shape.intersected(bar), withOpacity(item.color, 0.5));
            break;
        }
        case Item::Kind::divider:
            painter.fillRect(QRectF(item.rect.left(), item.rect.top(), item.rect.width(), 0.75), item.color);
            break;
        case Item::Kind::dot:
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(item.color);
            painter.drawEllipse(item.rect);
            painter.restore();
            break;
        case Item::Kind::symbol:
            symbols.draw(painter, item.symbol, item.rect, item.color);
            break;
        case Item::Kind::text:
            painter.setPen(item.color);
            for (int index = 0; index < item.layout->lineCount(); ++index) {
                const QTextLine line = item.layout->lineAt(index);
                const double lineTop = item.rect.top() + line.y();
                // A line belongs to the page that holds its top. With a break at 1040, a line
                // starting there fails 1040 < 1039.99 on the first page and passes 1040 >= 1039.99
                // on the next, so it is drawn once.
                if (lineTop >= top - slack && lineTop < bottom - slack)
                    line.draw(&painter, item.rect.topLeft());
            }
            break;
        }
    }
}

// QSaveFile collects the output in a temporary file and replaces `path` only when committed, so
// each early return leaves a file already there untouched.
Result<void> PDFSummaryView::writePdf(const MeetingSession& session, const QString& path) {
    QSaveFile file(path);
    auto failure = [&path](const QString& reason) {
        return Error::message(QStringLiteral("The file “%1” could not be written (%2).")
                                  .arg(QFileInfo(path).fileName(), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    {
        // The writer and painter live in this inner block so that both are gone, and their output
        // is in the file, before it is committed.
        QPdfWriter writer(&file);
        // At 72 dots per inch one unit is one point. It must be set before layOut(), whose font
        // metrics come from the writer.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Nuvra"));
        writer.setTitle(session.title);
        PDFSummaryView view(session);
        view.layOut(&writer);
        auto layoutOf = [&view](int page) {
            // ExactMatch keeps the computed height; the default matching may snap a page to a
            // standard size that is close to it.
            return QPageLayout(
                QPageSize(view.pageSize(page), QPageSize::Point, QString(), QPageSize::ExactMatch),
                QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        };
        // Beginning to paint starts the first page, so its size has to be set before that.
        writer.setPageLayout(layoutOf(0));
        QPainter painter;
        if (!painter.begin(&writer))
            return failure(QStringLiteral("the PDF could not be started"));
        for (int page = 0; page < view.pageCount(); ++page) {
            if (page > 0) {
                // A layout applies from the next page on, so it is set before newPage().
                writer.setPageLayout(layoutOf(page));
                writer.newPage();
            }
            view.paintPage(painter, page);
        }
        // The painter must end before the writer goes, and a false result stops the file from
        // being committed.
        if (!painter.end())
            return failure(QStringLiteral("the PDF could not be finished"));
    }
    if (const auto committed = FileWrite::commit(file); !committed)
        return committed.error();
    return {};
}

} // namespace nuvra
