/*
 * Paints the meeting list and turns its mouse releases into signals. One chain of rectangle
 * helpers, from the item rectangle to the title line to the two buttons, serves painting, hit
 * testing and tooltips, so what is drawn and what answers a click stay in the same place.
 * setHoveredID() starts fades kept by meeting id; a timer drops the finished ones and emits
 * fadeStepped(), and each repaint reads its amount from hoverAmount(). A click takes two steps:
 * notePress() records the row and button before the hover moves, and editorEvent() uses that
 * record up on release.
 */
#include "library/MeetingRow.h"

#include "library/MeetingHistoryModel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <iterator>
#include <utility>

namespace nuvra {

namespace {

constexpr int inset = 4;    // between the list's edge and the row's tinted rectangle
constexpr int paddingX = 4; // inside the rectangle
constexpr int paddingY = 2;
constexpr int iconWidth = 16;
constexpr int iconTop = 2;
constexpr int iconGap = 8;
constexpr int lineGap = 2;
constexpr int buttonGap = 4;
constexpr qreal cornerRadius = 6;

// Taking one pixel off the top and the bottom leaves two pixels between the tints of neighbouring
// rows.
QRect tintRect(const QRect& itemRect) {
    return itemRect.adjusted(inset, 1, -inset, -1);
}

QRect contentRect(const QRect& itemRect) {
    return tintRect(itemRect).adjusted(paddingX, paddingY, -paddingX, -paddingY);
}

// The floor of 14 is iconTop plus the 12 pixels paint() gives the mode symbol, so a small font
// cannot make the line shorter than the symbol needs.
int titleLineHeight(const QFont& font) {
    return std::max(QFontMetrics(StyleKit::caption(font)).height(), 14);
}

// For an item 300 wide at x 0, the content runs from 8 to 291 and the title line starts at 8 + 16
// + 8 = 32, which leaves it 260 wide. QRect::right() is the last pixel inside, hence the + 1.
QRect titleLine(const QRect& itemRect, const QFont& font) {
    const QRect content = contentRect(itemRect);
    const int left = content.left() + iconWidth + iconGap;
    return QRect(left, content.top(), content.right() - left + 1, titleLineHeight(font));
}

bool isSection(const QModelIndex& index) {
    return index.data(MeetingHistoryModel::IsSectionRole).toBool();
}

// Nothing when the model has no result for the index; paint() then draws no row, and presses,
// releases and button tooltips pass it over.
std::optional<MeetingResult> meetingOf(const QModelIndex& index) {
    const QVariant value = index.data(MeetingHistoryModel::ResultRole);
    if (!value.isValid())
        return std::nullopt;
    return value.value<MeetingResult>();
}

// Fast at first, settling gently.
qreal easeOut(qreal progress) {
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    // A repaint can come after a fade's time is up but before stepFades() has dropped it: 180 ms
    // of 150 would be 1.2, and is held at 1, the fade's target.
    return curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
}

// Mixes each channel, alpha included, in a straight line. `amount` has to lie within 0 and 1, as
// hoverAmount() gives it, or channels could leave their range.
QColor blended(const QColor& from, const QColor& to, qreal amount) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * amount),
                            float(a.greenF() + (b.greenF() - a.greenF()) * amount),
                            float(a.blueF() + (b.blueF() - a.blueF()) * amount),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * amount));
}

} // namespace

MeetingRow::MeetingRow(QObject* parent)
    : QStyledItemDelegate(parent) {
    // A frame's pace while a fade runs; stopped as soon as none does.
    m_fadeFrames.setInterval(16);
    m_fadeFrames.setTimerType(Qt::PreciseTimer);
    // The timer only sets how often rows are repainted. Amounts come from each fade's own clock,
    // so a late tick skips ahead and does not lengthen the fade.
    connect(&m_fadeFrames, &QTimer::timeout, this, &MeetingRow::stepFades);
}

void MeetingRow::setHoveredID(const std::optional<QUrl>& id) {
    // Without this, repeating the id of a settled row would replay its fade: with its entry gone
    // from m_fades, fadeTo() would start again from 0 and the tint would vanish and return.
    if (m_hoveredID == id)
        return;
    if (m_hoveredID)
        fadeTo(*m_hoveredID, 0);
    m_hoveredID = id;
    if (m_hoveredID)
        fadeTo(*m_hoveredID, 1);
}

// A row left 75 ms into its fade-in is at progress 0.5, which the curve turns into about 0.68. The
// new fade then runs from 0.68 to 0 over a full 150 ms, without a jump.
void MeetingRow::fadeTo(const QUrl& id, qreal target) {
    const auto found = m_fades.constFind(id);
    // A row at rest stands at the other end; one still fading turns back from where it is.
    qreal from = 1 - target;
    if (found != m_fades.constEnd()) {
        const qreal progress = qreal(found->clock.elapsed()) / hoverFadeMs;
        from = found->from + (found->to - found->from) * easeOut(progress);
    }
    Fade fade{from, target, {}};
    fade.clock.start();
    // Replaces an earlier fade of the same id, so a row has one at most; `from` therefore had to
    // be worked out before this.
    m_fades.insert(id, fade);
    if (!m_fadeFrames.isActive())
        m_fadeFrames.start();
}

void MeetingRow::stepFades() {
    // erase() already returns the next entry, so only the branch that keeps an entry steps
    // forward.
    for (auto it = m_fades.begin(); it != m_fades.end();)
        it = it->clock.elapsed() >= hoverFadeMs ? m_fades.erase(it) : std::next(it);
    if (m_fades.isEmpty())
        m_fadeFrames.stop();
    // Emitted after the finished fades are gone, and also when the last one has just ended: that
    // final repaint is what brings the row to exactly 0 or 1.
    Q_EMIT fadeStepped();
}

// A running fade decides over the hover itself. Dropping a finished one changes nothing visible,
// because setHoveredID() fades to 1 only the row it makes hovered and to 0 only the one it leaves.
qreal MeetingRow::hoverAmount(const MeetingResult& meeting) const {
    const auto found = m_fades.constFind(meeting.id);
    if (found == m_fades.constEnd())
        return isHovered(meeting) ? 1 : 0;
    const qreal progress = qreal(found->clock.elapsed()) / hoverFadeMs;
    return found->from + (found->to - found->from) * easeOut(progress);
}

QRect MeetingRow::deleteButtonRect(const QRect& itemRect, const QFont& font) {
    const QRect line = titleLine(itemRect, font);
    const int side = line.height();
    return QRect(line.right() - side + 1, line.top(), side, side);
}

QRect MeetingRow::archiveButtonRect(const QRect& itemRect, const QFont& font) {
    const QRect trash = deleteButtonRect(itemRect, font);
    return trash.translated(-trash.width() - buttonGap, 0);
}

void MeetingRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    const QPalette& palette = option.palette;
    const QColor secondary = StyleKit::secondaryText(palette);
    painter->save();
    if (isSection(index)) {
        QFont font = StyleKit::caption(option.font);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(secondary);
        // sizeHint() gives a section 12 pixels more than its font's height. With the text at the
        // bottom and 2 pixels kept below it, the other 10 fall above and set the group apart from
        // the rows before it.
        const QRect text = option.rect.adjusted(inset + paddingX, 0, -inset - paddingX, -2);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    const std::optional<MeetingResult> meeting = meetingOf(index);
    if (!meeting) {
        painter->restore();
        return;
    }
    const qreal hover = hoverAmount(*meeting);
    painter->setRenderHint(QPainter::Antialiasing);
    if (hover > 0) {
        QPainterPath tint;
        tint.addRoundedRect(tintRect(option.rect), cornerRadius, cornerRadius);
        painter->fillPath(tint, NuvraTheme::withOpacity(NuvraTheme::accent(), 0.06 * hover));
    }
    // The row the keyboard is on; the list has focus only from the keyboard.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QPainterPath outline;
        // The 1.5 wide pen lies half on either side of its path. Drawn in by 0.5, it reaches only
        // 0.25 beyond the tint.
        outline.addRoundedRect(QRectF(tintRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius,
                               cornerRadius);
        painter->strokePath(outline, QPen(NuvraTheme::accent(), 1.5));
    }

    const QRect content = contentRect(option.rect);
    const QString symbol = meeting->captureMode == QLatin1String("memo") ? QStringLiteral("mic.fill")
                                                                         : QStringLiteral("phone.fill");
    const QRect icon(content.left(), content.top() + iconTop, iconWidth, 12);
    SymbolIcon::icon(symbol, blended(secondary, NuvraTheme::accent(), hover)).paint(painter, icon);

    const QRect line = titleLine(option.rect, option.font);
    int titleRight = line.right();
    const QFont caption2 = StyleKit::caption2(option.font);
    // While the row fades, the capsule and the buttons cross-fade in their own places; the title
    // gives way to whichever of them shows.
    if (hover < 1 && !meeting->duration.isEmpty()) {
        const QSizeF size = StyleKit::capsuleSize(meeting->duration, caption2, 4, 1);
        // line.right() + 1 is the line's outer edge, as right() names the last pixel; the 0.5
        // likewise goes from the centre pixel's position to its middle.
        const QRectF capsule(line.right() + 1 - size.width(), line.center().y() + 0.5 - size.height() / 2,
                             size.width(), size.height());
        painter->setOpacity(1 - hover);
        StyleKit::paintCapsule(painter, capsule, meeting->duration, caption2, palette);
        // Opacity stays set on the painter, so it goes back to 1 before the title and preview are
        // drawn.
        painter->setOpacity(1);
        titleRight = int(capsule.left()) - buttonGap;
    }
    if (hover > 0) {
        const QRect archive = archiveButtonRect(option.rect, option.font);
        const QRect trash = deleteButtonRect(option.rect, option.font);
        painter->setOpacity(hover);
        SymbolIcon::icon(QStringLiteral("archivebox"), palette.color(QPalette::WindowText))
            .paint(painter, archive.adjusted(2, 2, -2, -2));
        SymbolIcon::icon(QStringLiteral("trash"), NuvraTheme::recordingRed())
            .paint(painter, trash.adjusted(2, 2, -2, -2));
        painter->setOpacity(1);
        // In mid-fade both limits hold and the tighter one wins: a capsule starting at 252 ends
        // the title at 248, while the archive button at 256 would allow 252.
        titleRight = std::min(titleRight, archive.left() - buttonGap);
    }

    QFont titleFont = StyleKit::caption(option.font);
    titleFont.setWeight(QFont::Medium);
    painter->setFont(titleFont);
    painter->setPen(palette.color(QPalette::WindowText));
    // In a very narrow list the capsule or buttons can start left of the title, which would make
    // the width negative.
    const QRect titleRect(line.left(), line.top(), std::max(0, titleRight - line.left()), line.height());
    painter->drawText(
        titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(titleFont).elidedText(meeting->headline(), Qt::ElideRight, titleRect.width()));

    painter->setFont(caption2);
    painter->setPen(secondary);
    const QFontMetrics previewMetrics(caption2);
    // The preview keeps the full line width, since the capsule and the buttons stand on the title
    // line above it.
    const QRect previewRect(line.left(), line.bottom() + 1 + lineGap, line.width(), previewMetrics.height());
    // One line: the preview's own line breaks would otherwise start new lines.
    QString preview = meeting->preview;
    preview.replace(u'\n', u' ');
    painter->drawText(previewRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      previewMetrics.elidedText(preview, Qt::ElideRight, previewRect.width()));
    painter->restore();
}

QSize MeetingRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (isSection(index))
        return QSize(0, QFontMetrics(StyleKit::caption(option.font)).height() + 12);
    const int height = titleLineHeight(option.font) + lineGap +
                       QFontMetrics(StyleKit::caption2(option.font)).height() + 2 * paddingY + 2;
    return QSize(0, height + 4);
}

// The whole square counts, with the 2 pixels paint() leaves around the symbol. The squares lie
// buttonGap apart, so a point is in one at most.
MeetingRow::Button MeetingRow::shownButtonAt(const MeetingResult& meeting, const QRect& itemRect,
                                             const QFont& font, const QPoint& at) const {
    if (!isHovered(meeting))
        return Button::none;
    if (archiveButtonRect(itemRect, font).contains(at))
        return Button::archive;
    if (deleteButtonRect(itemRect, font).contains(at))
        return Button::remove;
    return Button::none;
}

void MeetingRow::notePress(const QModelIndex& index, const QRect& itemRect, const QFont& font,
                           const QPoint& at) {
    const std::optional<MeetingResult> meeting = meetingOf(index);
    if (!meeting || !itemRect.contains(at)) {
        // A press that lands on no meeting also clears the one before, so its release cannot be
        // paired with an older press.
        m_press.reset();
        return;
    }
    // Kept by id and not by index, so the release is matched to the meeting even if rows were
    // added or removed in between.
    m_press = Press{meeting->id, shownButtonAt(*meeting, itemRect, font, at)};
}

bool MeetingRow::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Taken out whatever the checks below decide, so one press serves one release at most.
    const std::optional<Press> press = std::exchange(m_press, std::nullopt);
    const std::optional<MeetingResult> meeting = meetingOf(index);
    const QPoint at = mouse->position().toPoint();
    // A click is a press and a release on the same row; one that began elsewhere asks for nothing.
    if (!meeting || !option.rect.contains(at) || !press || press->id != meeting->id)
        return false;
    // Where no button was drawn at the press, the click is the row's, whatever shows there by now.
    if (press->button == Button::none) {
        Q_EMIT revealRequested(*meeting);
        return true;
    }
    // A pressed button acts when the release is on it too; let go elsewhere, it does nothing.
    if (shownButtonAt(*meeting, option.rect, option.font, at) == press->button) {
        if (press->button == Button::archive)
            Q_EMIT archiveRequested(*meeting);
        else
            Q_EMIT deleteRequested(*meeting);
    }
    return true;
}

bool MeetingRow::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                           const QModelIndex& index) {
    const std::optional<MeetingResult> meeting = meetingOf(index);
    if (event->type() == QEvent::ToolTip && meeting && isHovered(*meeting)) {
        if (archiveButtonRect(option.rect, option.font).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Archive"), view);
            return true;
        }
        if (deleteButtonRect(option.rect, option.font).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Delete"), view);
            return true;
        }
    }
    // Away from the buttons, the base class shows the model's own tooltip text if the index has
    // one.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace nuvra
