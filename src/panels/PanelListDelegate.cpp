/*
 * Gives list delegates shared drawing helpers and live access to text size, palette and row width.
 * Nothing is cached here: each getter asks the settings or the view again, so a change is seen at
 * the next call.
 */
#include "panels/PanelListDelegate.h"

#include "core/AppSettings.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace nuvra {

// The view is also the QObject parent, so it deletes the delegate with itself.
PanelListDelegate::PanelListDelegate(AppSettings& settings, QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_settings(settings)
    , m_view(view) {}

void PanelListDelegate::paintSymbol(QPainter* painter, const QString& symbol, const QColor& tint,
                                    const QRect& box) {
    SymbolIcon::icon(symbol, tint).paint(painter, box, Qt::AlignCenter);
}

QPainterPath PanelListDelegate::fillCard(QPainter* painter, const QRect& card, int radius,
                                         const QColor& fill) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(card), radius, radius);
    painter->fillPath(outline, fill);
    return outline;
}

void PanelListDelegate::paintLeadingBar(QPainter* painter, const QPainterPath& outline, const QRect& card,
                                        qreal width, const QColor& tint) {
    painter->save();
    // The clip rounds the bar's leading corners; save and restore keep it from cutting off
    // whatever is painted next.
    painter->setClipPath(outline);
    painter->fillRect(QRectF(card.left(), card.top(), width, card.height()), tint);
    painter->restore();
}

DynamicTypeSize PanelListDelegate::typeSize() const {
    return m_settings.dynamicTypeSize();
}

const QPalette& PanelListDelegate::palette() const {
    return m_view->palette();
}

int PanelListDelegate::rowWidth() const {
    // The viewport leaves out a scroll bar that takes up space, so its appearance can change the
    // row width.
    return m_view->viewport()->width();
}

} // namespace nuvra
