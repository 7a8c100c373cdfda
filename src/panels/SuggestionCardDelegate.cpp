/*
 * Draws the sections and cards of the suggestion tree and turns mouse events on them into signals.
 * cardGeometry() is the shared base: painting, row heights, hit testing, tooltips and the
 * selectable label take their rectangles from it, so what is drawn and what is clicked stay in
 * line. Mouse events reach editorEvent() through the view, or through eventFilter() when a label
 * is open on the row. The delegate keeps the selected id, the ids marked as copied and a cache of
 * row heights; the actions themselves are left to whoever receives the signals.
 */
#include "panels/SuggestionCardDelegate.h"

#include "panels/ConfidenceBadge.h"
#include "panels/PlainText.h"
#include "panels/RelativeAge.h"
#include "panels/SuggestionListModel.h"
#include "panels/SuggestionListing.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

namespace nuvra {

namespace {

constexpr int footerSpacing = 6;
// Serves two ends that must agree: the base class gives this name to the label, and eventFilter()
// recognises the label by it.
constexpr char textSelectorName[] = "suggestionTextSelector";

// A row that has nothing under this role yields a null id, which repaint() ignores.
QUuid idOf(const QModelIndex& index) {
    return index.data(SuggestionListModel::SuggestionIdRole).toUuid();
}

} // namespace

SuggestionCardDelegate::SuggestionCardDelegate(AppSettings& settings, QTreeView* view)
    : SelectableTextDelegate(settings, view, QLatin1String(textSelectorName), TextStyle::callout) {
    // Mouse events of an item view arrive at its viewport, not at the view, so the filter has to
    // sit there.
    view->viewport()->installEventFilter(this);
}

QTreeView* SuggestionCardDelegate::tree() const {
    // Made for a tree view, which is what the constructor takes.
    return static_cast<QTreeView*>(view());
}

// Both the card that loses the outline and the one that gains it are repainted. A null id clears
// the selection, as repaint() skips it.
void SuggestionCardDelegate::setSelectedId(const QUuid& id) {
    if (m_selectedId == id)
        return;
    const QUuid before = m_selectedId;
    m_selectedId = id;
    repaint(before);
    repaint(id);
}

// The delegate is the timer's context object, so a pending callback is dropped if the delegate is
// destroyed first. The id is captured rather than an index, because rows may move or vanish before
// the mark ends.
void SuggestionCardDelegate::markCopied(const QUuid& id) {
    m_copied.insert(id);
    repaint(id);
    // Each press ends its own mark; a later press does not extend an earlier one.
    QTimer::singleShot(copiedMarkMs, this, [this, id] {
        m_copied.remove(id);
        repaint(id);
    });
}

void SuggestionCardDelegate::repaint(const QUuid& id) const {
    // Only the card of that suggestion, if it is listed and in sight.
    if (id.isNull() || !view()->model())
        return;
    // The model has two levels, sections at the top and cards below them. The search is linear and
    // ends at the first card with the id.
    const QAbstractItemModel* model = view()->model();
    for (int section = 0; section < model->rowCount(); ++section) {
        const QModelIndex parent = model->index(section, 0);
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (idOf(index) == id) {
                view()->viewport()->update(view()->visualRect(index));
                return;
            }
        }
    }
}

// What is left for the text after the list and card padding on both sides, the symbol, a spacing
// on each side of the text, two buttons and the 2 pixels between them. These terms mirror
// cardGeometry(), so a change to the layout there must be made here too. The floor of 40 keeps the
// wrapping width positive in a very narrow view.
int SuggestionCardDelegate::textWidth(int rowWidth) const {
    const int width =
        rowWidth - 2 * listPadding - 2 * cardPadding - symbolFrame - 2 * spacing - 2 * buttonSide - 2;
    return qMax(40, width);
}

// The label follows the list's mode. Without a SuggestionListModel in the view it falls back to
// "Archive All".
QString SuggestionCardDelegate::sectionButtonText() const {
    const auto* model = qobject_cast<const SuggestionListModel*>(view()->model());
    return model && model->showArchived() ? QStringLiteral("Restore All") : QStringLiteral("Archive All");
}

// Lays out one card from the top left of its row: symbol, text and the two buttons start on the
// same line, and the footer hangs below the text. Nothing here depends on the row's height except
// the card's own bottom edge, which is what lets sizeHint() call it before the height is known.
SuggestionCardDelegate::CardGeometry SuggestionCardDelegate::cardGeometry(const QRect& rowRect,
                                                                          const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    CardGeometry geometry;
    // Half the gap goes above the card and half below, so two neighbouring cards stand a whole gap
    // apart.
    geometry.card = rowRect.adjusted(listPadding, cardGap / 2, -listPadding, -cardGap / 2);
    const QRect content = geometry.card.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
    geometry.symbol = QRect(content.left(), content.top(), symbolFrame, symbolFrame);

    const int buttonTop = content.top();
    // QRect::right() is the last pixel inside, left + width - 1, hence the + 1 here and after the
    // other right() and bottom() calls. With right() at 99 and a side of 20, the button starts at
    // 80 and covers 80 to 99.
    geometry.archiveButton = QRect(content.right() - buttonSide + 1, buttonTop, buttonSide, buttonSide);
    geometry.copyButton = geometry.archiveButton.translated(-buttonSide - 2, 0);

    const int left = geometry.symbol.right() + 1 + spacing;
    const int width = textWidth(rowRect.width());
    const QFontMetrics callout(StyleKit::font(TextStyle::callout, size));
    const QString text = index.data(Qt::DisplayRole).toString();
    // The huge height leaves only the width as a limit. The flags and font must match those of
    // paintCard(), or the measured height would not fit the drawn lines.
    const int textHeight = callout.boundingRect(QRect(0, 0, width, 1000000), wrappedText, text).height();
    geometry.text = QRect(left, content.top(), width, textHeight);

    const ConfidenceBadge badge(index.data(SuggestionListModel::ConfidenceRole).toDouble());
    const QSize badgeSize = badge.size(size).toSize();
    const QFontMetrics mono(StyleKit::font(TextStyle::monoCaption, size));
    const QFontMetrics caption2(StyleKit::font(TextStyle::caption2, size));
    // The taller of badge and age text sets the footer's height, and the badge is then centred on
    // the footer's middle.
    const int footerHeight = qMax(badgeSize.height(), mono.height());
    geometry.footer = QRect(left, geometry.text.bottom() + 1 + 4, width, footerHeight);
    const int middle = geometry.footer.center().y();
    geometry.badge = QRect(QPoint(left, middle - badgeSize.height() / 2), badgeSize);
    const Date created =
        Date::fromSecondsSinceReference(index.data(SuggestionListModel::CreatedAtRole).toDouble());
    // The width is that of the age as it reads now. As "9 sec" becomes "10 sec", the info mark and
    // the copied text move right, so these rectangles hold only for the moment they are computed.
    geometry.age = QRect(geometry.badge.right() + 1 + footerSpacing, geometry.footer.top(),
                         mono.horizontalAdvance(relativeAgeText(created)), footerHeight);
    int x = geometry.age.right() + 1 + footerSpacing;
    // Without a trigger text the info mark stays an empty rectangle: it contains no point, so
    // partAt() never reports it, and paintCard() skips it.
    if (!index.data(SuggestionListModel::TriggerContextRole).toString().isEmpty()) {
        const int side = caption2.height();
        geometry.infoMark = QRect(x, middle - side / 2, side, side);
        x = geometry.infoMark.right() + 1 + footerSpacing;
    }
    // Measured for every card, though the text is drawn only while the card is marked as copied.
    geometry.copied = QRect(x, geometry.footer.top(),
                            caption2.horizontalAdvance(QStringLiteral("Copied!")) + 2, footerHeight);
    return geometry;
}

// The label is drawn flush right in this rectangle, so the 8 extra pixels widen the clickable area
// to its left.
QRect SuggestionCardDelegate::sectionButtonRect(const QRect& rowRect, const QModelIndex&) const {
    const QFontMetrics caption2(StyleKit::font(TextStyle::caption2, typeSize()));
    const int width = caption2.horizontalAdvance(sectionButtonText()) + 8;
    const QRect row = rowRect.adjusted(listPadding, sectionPadding, -listPadding, -sectionPadding);
    return QRect(row.right() - width + 1, row.top(), width, row.height());
}

// Tells what lies under a point, going from the specific parts to the whole card, because the
// card's rectangle contains all the others. In a section's row everything outside its button
// toggles the section. The padding around a card belongs to no part.
SuggestionCardDelegate::Part SuggestionCardDelegate::partAt(const QRect& rowRect, const QModelIndex& index,
                                                            const QPoint& point) const {
    if (!index.isValid() || !rowRect.contains(point))
        return Part::none;
    if (SuggestionListModel::isSection(index))
        return sectionButtonRect(rowRect, index).contains(point) ? Part::sectionButton : Part::sectionToggle;
    const CardGeometry geometry = cardGeometry(rowRect, index);
    if (geometry.copyButton.contains(point))
        return Part::copyButton;
    if (geometry.archiveButton.contains(point))
        return Part::archiveButton;
    if (geometry.infoMark.contains(point))
        return Part::infoMark;
    if (geometry.text.contains(point))
        return Part::text;
    return geometry.card.contains(point) ? Part::card : Part::none;
}

QString SuggestionCardDelegate::toolTipAt(const QRect& rowRect, const QModelIndex& index,
                                          const QPoint& point) const {
    const bool archived = index.data(SuggestionListModel::IsArchivedRole).toBool();
    switch (partAt(rowRect, index, point)) {
    case Part::copyButton:
        return QStringLiteral("Copy to clipboard");
    case Part::archiveButton:
        return archived ? QStringLiteral("Restore") : QStringLiteral("Archive");
    case Part::infoMark:
        // The trigger text goes through plainToolTip(), so characters that look like markup are
        // shown as they are.
        return plainToolTip(QStringLiteral("Triggered by: \"%1\"")
                                .arg(index.data(SuggestionListModel::TriggerContextRole).toString()));
    default:
        return {};
    }
}

// Gives a section a height from its font and a card the height its wrapped text needs. Measuring
// text is costly and views ask often, so card heights are cached by suggestion id.
QSize SuggestionCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = rowWidth();
    if (SuggestionListModel::isSection(index)) {
        const QFontMetrics subheadline(StyleKit::font(TextStyle::subheadline, typeSize(), QFont::Medium));
        return {width, qMax(subheadline.height(), 20) + 2 * sectionPadding + 4};
    }
    const DynamicTypeSize size = typeSize();
    const QUuid id = idOf(index);
    // An entry counts only while both width and type size still match; otherwise the height is
    // measured again and the entry overwritten.
    if (const auto found = m_heights.constFind(id);
        found != m_heights.cend() && found->width == width && found->typeSize == size)
        return {width, found->height};
    // The height of 100 is a placeholder, as only the top and the width of the row enter the
    // values read below. The width must equal that of the painted row, or the text would wrap
    // differently there.
    const CardGeometry geometry = cardGeometry(QRect(0, 0, width, 100), index);
    const int contentBottom = qMax(geometry.footer.bottom(), geometry.archiveButton.bottom());
    // The row starts at 0, so the upper half gap and padding are already in contentBottom, and
    // only the lower ones are added. With a bottom of 79, a padding of 10 and a gap of 8, the
    // height is 80 + 10 + 4 = 94.
    const int height = contentBottom + 1 + cardPadding + cardGap / 2;
    m_heights.insert(id, {width, size, height});
    return {width, height};
}

void SuggestionCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // The view uses one painter for many rows, so pen, font, brush and render hints are put back
    // afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (SuggestionListModel::isSection(index))
        paintSection(painter, option.rect, index);
    else
        paintCard(painter, option.rect, index);
    painter->restore();
}

// Places its pieces from left to right by advancing x: chevron, category symbol, then the name,
// which gets the room up to the section button.
void SuggestionCardDelegate::paintSection(QPainter* painter, const QRect& rowRect,
                                          const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const QPalette& palette = this->palette();
    const QRect row = rowRect.adjusted(listPadding, sectionPadding, -listPadding, -sectionPadding);
    const QFont label = StyleKit::font(TextStyle::subheadline, size, QFont::Medium);
    const int side = QFontMetrics(label).height();

    int x = row.left();
    const int chevron = qRound(9 * StyleKit::scale(size));
    paintSymbol(painter,
                tree()->isExpanded(index) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                StyleKit::secondaryText(palette), QRect(x, row.center().y() - chevron / 2, 12, chevron));
    x += 12 + 6;
    paintSymbol(painter, index.data(SuggestionListModel::SymbolNameRole).toString(),
                index.data(SuggestionListModel::TintRole).value<QColor>(),
                QRect(x, row.center().y() - side / 2, side, side));
    x += side + 6;
    const QRect button = sectionButtonRect(rowRect, index);
    painter->setFont(label);
    painter->setPen(StyleKit::primaryText(palette));
    const auto category = SuggestionCategory(index.data(SuggestionListModel::CategoryRole).toInt());
    painter->drawText(QRect(x, row.top(), button.left() - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      displayName(category));
    painter->setFont(StyleKit::font(TextStyle::caption2, size));
    painter->setPen(NuvraTheme::accent());
    painter->drawText(button, Qt::AlignRight | Qt::AlignVCenter, sectionButtonText());
}

// Paints from back to front: fill, category bar, selection outline, then the contents. The
// geometry is computed once and used for all of them.
void SuggestionCardDelegate::paintCard(QPainter* painter, const QRect& rowRect,
                                       const QModelIndex& index) const {
    const DynamicTypeSize size = typeSize();
    const QPalette& palette = this->palette();
    const CardGeometry geometry = cardGeometry(rowRect, index);
    const QColor categoryTint = index.data(SuggestionListModel::TintRole).value<QColor>();
    const QUuid id = idOf(index);

    const QPainterPath outline =
        fillCard(painter, geometry.card, cardRadius, NuvraTheme::subtleFill(palette));
    paintLeadingBar(painter, outline, geometry.card, categoryBarWidth,
                    NuvraTheme::withOpacity(categoryTint, 0.6));
    if (id == m_selectedId) {
        painter->setPen(QPen(NuvraTheme::withOpacity(categoryTint, 0.7), 1.5));
        painter->setBrush(Qt::NoBrush);
        // The inset of 0.75 is half the pen's width of 1.5, which keeps the whole stroke inside
        // the card.
        painter->drawRoundedRect(QRectF(geometry.card).adjusted(0.75, 0.75, -0.75, -0.75), cardRadius,
                                 cardRadius);
    }

    const int captionSide = QFontMetrics(StyleKit::font(TextStyle::caption, size)).height();
    // Centres a symbol as tall as the caption font in its frame: a frame of 20 and a caption
    // height of 14 give an inset of 3 on each side.
    paintSymbol(painter, index.data(SuggestionListModel::SymbolNameRole).toString(), categoryTint,
                geometry.symbol.adjusted((symbolFrame - captionSide) / 2, (symbolFrame - captionSide) / 2,
                                         -(symbolFrame - captionSide) / 2, -(symbolFrame - captionSide) / 2));

    // The open label already shows this row's text at the same place, so only the text is left out
    // and the rest of the card is still painted.
    if (!isEditorRow(index)) {
        painter->setFont(StyleKit::font(TextStyle::callout, size));
        painter->setPen(StyleKit::primaryText(palette));
        painter->drawText(geometry.text, wrappedText, index.data(Qt::DisplayRole).toString());
    }

    ConfidenceBadge(index.data(SuggestionListModel::ConfidenceRole).toDouble())
        .paint(painter, geometry.badge.topLeft(), palette, size);
    const Date created =
        Date::fromSecondsSinceReference(index.data(SuggestionListModel::CreatedAtRole).toDouble());
    painter->setFont(StyleKit::font(TextStyle::monoCaption, size));
    painter->setPen(StyleKit::tertiaryText(palette));
    painter->drawText(geometry.age, Qt::AlignLeft | Qt::AlignVCenter, relativeAgeText(created));
    if (!geometry.infoMark.isEmpty())
        paintSymbol(painter, QStringLiteral("info.circle"), StyleKit::tertiaryText(palette),
                    geometry.infoMark);
    if (m_copied.contains(id)) {
        painter->setFont(StyleKit::font(TextStyle::caption2, size));
        painter->setPen(NuvraTheme::green());
        painter->drawText(geometry.copied, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Copied!"));
    }

    const QColor secondary = StyleKit::secondaryText(palette);
    const int iconSide = captionSide;
    // The icon is centred in its button and may be smaller than it; the clickable area is the
    // whole button rectangle.
    const auto iconBox = [iconSide](const QRect& button) {
        return QRect(button.center().x() - iconSide / 2, button.center().y() - iconSide / 2, iconSide,
                     iconSide);
    };
    paintSymbol(painter, QStringLiteral("doc.on.doc"), secondary, iconBox(geometry.copyButton));
    const bool archived = index.data(SuggestionListModel::IsArchivedRole).toBool();
    paintSymbol(painter, archived ? QStringLiteral("arrow.uturn.backward") : QStringLiteral("archivebox"),
                secondary, iconBox(geometry.archiveButton));
}

bool SuggestionCardDelegate::hasSelectableText(const QModelIndex& index) const {
    return !SuggestionListModel::isSection(index);
}

QString SuggestionCardDelegate::selectableText(const QModelIndex& index) const {
    return index.data(Qt::DisplayRole).toString();
}

// The same rectangle that paintCard() draws into, so the text does not jump when the label opens
// over it.
QRect SuggestionCardDelegate::selectableTextRect(const QRect& rowRect, const QModelIndex& index) const {
    return cardGeometry(rowRect, index).text;
}

// Handles left-button events on a row and returns true for those that hit a part. A press only
// claims the event; buttons and section toggles act on the release, by the part under the pointer
// at that moment.
bool SuggestionCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                         const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto type = event->type();
    // Lets only mouse events through, which the cast to QMouseEvent below relies on.
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonPress)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const Part part = partAt(option.rect, index, mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress)
        return part != Part::none;
    if (type == QEvent::MouseButtonDblClick) {
        // The card's accessible hint promises this; the buttons keep their own meaning.
        if (part == Part::card || part == Part::text || part == Part::infoMark) {
            Q_EMIT copyClicked(index);
            return true;
        }
        return part != Part::none;
    }
    switch (part) {
    case Part::copyButton:
        Q_EMIT copyClicked(index);
        return true;
    case Part::archiveButton:
        Q_EMIT archiveClicked(index);
        return true;
    case Part::sectionToggle:
        Q_EMIT sectionToggled(index);
        return true;
    case Part::sectionButton:
        Q_EMIT sectionButtonClicked(index);
        return true;
    default:
        // A release on the card's body or text is claimed but emits nothing, as copying from there
        // takes a double click.
        return part != Part::none;
    }
}

// Watches the viewport and the text labels opened on it. Its own paths end here and are not handed
// to the base class's filter, so editor handling there does not run for these events.
bool SuggestionCardDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Only these events touch the view, which may already be going when others arrive.
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::ChildPolished)
        return false;
    if (watched == view()->viewport()) {
        // The text selector of the row under the pointer is made as the pointer arrives; it has its
        // name by the time it is polished for showing.
        if (type == QEvent::ChildPolished) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // Puts the filter on the label as well, since a double click on it goes to the label
            // first and not to the viewport.
            if (child->objectName() == QLatin1String(textSelectorName))
                child->installEventFilter(this);
            return false;
        }
        // A row without an editor reaches editorEvent() through the view itself.
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Rows without a label are left alone: the view passes their events to editorEvent()
        // itself, and handling them here too would emit each signal twice.
        if (!index.isValid() || !view()->indexWidget(index))
            return false;
        // Only the rectangle is filled in, since editorEvent() reads nothing else from the option.
        // A use of further fields there would need them set here.
        QStyleOptionViewItem option;
        option.rect = view()->visualRect(index);
        return editorEvent(event, view()->model(), option, index);
    }
    // The selector lies over the card's text, where a double click copies the card as elsewhere on it.
    if (type == QEvent::MouseButtonDblClick && watched->objectName() == QLatin1String(textSelectorName) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The label is a child of the viewport, so its geometry is already in the coordinates that
        // indexAt() expects. The centre is used because the label is slightly wider than the text.
        const QModelIndex index = view()->indexAt(static_cast<QWidget*>(watched)->geometry().center());
        if (index.isValid() && isEditorRow(index)) {
            Q_EMIT copyClicked(index);
            // Taking the event keeps the label from answering the double click with a word
            // selection.
            return true;
        }
    }
    return false;
}

// Shows the tooltip of the part under the pointer rather than one for the whole row.
bool SuggestionCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = toolTipAt(option.rect, index, event->pos());
    if (tip.isEmpty()) {
        // Removes the tip of the part the pointer has just left. Returning true then tells the
        // view that the request is dealt with, so no default tooltip appears.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}

} // namespace nuvra
