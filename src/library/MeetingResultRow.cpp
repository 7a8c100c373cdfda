/*
 * Draws a result as a header line with a symbol, the headline and an optional duration capsule,
 * and the wrapped preview below it. layoutOf places the header's parts, and paint then draws them.
 * sizeHint and paint share headerHeight and previewLines, so a row is as tall as what is drawn in
 * it, provided both wrap at the same width; a change to spacing or fonts in one must be made in
 * the other.
 */
#include "library/MeetingResultRow.h"

#include "library/MeetingResultModel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace nuvra {

namespace {

constexpr int paddingX = 8;
constexpr int paddingY = 4;
constexpr int stackSpacing = 6;
constexpr int rowSpacing = 8;

// Leaves room for the caption plus 4 pixels: a headline 18 high and a caption 15 high give 19.
int headerHeight(const QFont& font) {
    return std::max(QFontMetrics(StyleKit::headline(font)).height(),
                    QFontMetrics(StyleKit::caption(font)).height() + 4);
}

// The floor keeps the wrapping width positive while the view is still tiny: a width of 0 would
// give -16 and becomes 40.
int textWidth(int width) {
    return std::max(40, width - 2 * paddingX);
}

} // namespace

MeetingResultRow::MeetingResultRow(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view) {}

QStringList MeetingResultRow::previewLines(const QString& preview, const QFont& font, int width) {
    QString text = preview;
    // With line feeds turned into spaces, the width decides where lines break, and the preview's
    // own breaks don't use up the line limit.
    text.replace(u'\n', u' ');
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before textStart and textLength are read, because it decides how
        // much text the line takes.
        line.setLineWidth(width);
        if (lines.size() == previewLineLimit - 1) {
            // The last line takes the rest, cut to fit.
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Works from left to right. In a rect 300 wide at x 0, the content runs from 8 to 291; an icon 15
// wide ends at 22, so the headline starts at 31 with 260 available. A capsule 40 wide takes 48 of
// that with its gap, leaving 212.
MeetingResultRow::Layout MeetingResultRow::layoutOf(const QRect& rect, const QFont& font,
                                                    const MeetingResult& result) {
    Layout layout;
    const QRect content = rect.adjusted(paddingX, paddingY, -paddingX, -paddingY);
    const int header = headerHeight(font);
    const QFont caption = StyleKit::caption(font);
    const int iconSide = QFontMetrics(caption).height();
    layout.symbol = result.captureMode == QLatin1String("memo") ? QStringLiteral("mic.fill")
                                                                : QStringLiteral("phone.fill");
    layout.icon = QRect(content.left(), content.top() + (header - iconSide) / 2, iconSide, iconSide);

    const QFontMetrics headlineMetrics(StyleKit::headline(font));
    const int x = layout.icon.right() + 1 + rowSpacing;
    int available = content.right() - x;
    QSizeF capsule;
    if (!result.duration.isEmpty()) {
        capsule = StyleKit::capsuleSize(result.duration, caption, 6, 2);
        available -= int(capsule.width()) + rowSpacing;
    }
    layout.headlineText =
        headlineMetrics.elidedText(result.headline(), Qt::ElideRight, std::max(0, available));
    // As wide as the elided text rather than the space available, so the capsule follows directly
    // after the headline.
    layout.headline = QRect(x, content.top(), headlineMetrics.horizontalAdvance(layout.headlineText), header);
    if (!result.duration.isEmpty())
        layout.capsule =
            QRectF(layout.headline.right() + 1 + rowSpacing, content.top() + (header - capsule.height()) / 2,
                   capsule.width(), capsule.height());
    return layout;
}

void MeetingResultRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QVariant value = index.data(MeetingResultModel::ResultRole);
    if (!value.isValid())
        return;
    const MeetingResult result = value.value<MeetingResult>();
    // On the selection's highlight the texts take its text colour.
    QPalette palette = option.palette;
    if (option.state & QStyle::State_Selected)
        palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    // Taken after the palette change above, so the symbol and preview are derived from the
    // highlight's text colour as well.
    const QColor secondary = StyleKit::secondaryText(palette);

    painter->save();
    // The selection's highlight, as the platform draws it.
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const Layout layout = layoutOf(option.rect, option.font, result);
    SymbolIcon::icon(layout.symbol, secondary).paint(painter, layout.icon);
    painter->setFont(StyleKit::headline(option.font));
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(layout.headline, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      layout.headlineText);
    if (!layout.capsule.isEmpty())
        StyleKit::paintCapsule(painter, layout.capsule, result.duration, StyleKit::caption(option.font),
                               palette);

    const QRect content = option.rect.adjusted(paddingX, paddingY, -paddingX, -paddingY);
    const int header = headerHeight(option.font);
    const QFont callout = StyleKit::callout(option.font);
    const QFontMetrics calloutMetrics(callout);
    painter->setFont(callout);
    painter->setPen(secondary);
    int y = content.top() + header + stackSpacing;
    for (const QString& line : previewLines(result.preview, callout, content.width())) {
        painter->drawText(QRect(content.left(), y, content.width(), calloutMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += calloutMetrics.lineSpacing();
    }
    painter->restore();
}

QSize MeetingResultRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant value = index.data(MeetingResultModel::ResultRole);
    // Measures against the viewport, whose width the preview is expected to get when painted; the
    // option's own rect serves only without a view.
    const int width = m_view ? m_view->viewport()->width() : option.rect.width();
    const QFont callout = StyleKit::callout(option.font);
    const qsizetype lines =
        value.isValid() ? previewLines(value.value<MeetingResult>().preview, callout, textWidth(width)).size()
                        : 0;
    // Room for one preview line is kept even when there is none. A header of 19 and two lines
    // spaced 16 apart give 19 + 6 + 32 + 8 = 65.
    const int height = headerHeight(option.font) + stackSpacing +
                       int(std::max<qsizetype>(1, lines)) * QFontMetrics(callout).lineSpacing() +
                       2 * paddingY;
    return QSize(0, height);
}

} // namespace nuvra
