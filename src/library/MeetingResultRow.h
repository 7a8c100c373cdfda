#pragma once

#include "library/MeetingResult.h"

#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace nuvra {

// Draws one search result: the mode symbol (microphone for a memo, phone otherwise), the title or
// else the date text, the duration capsule when there is a duration, and below them the preview in
// at most three lines. Its height follows the list's width, which wraps the preview.
class MeetingResultRow : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int previewLineLimit = 3;

    explicit MeetingResultRow(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the parts of the first line go in a row's rectangle: the mode symbol, the headline (the
    // title, or else the date text) and the duration capsule, which is empty without a duration.
    struct Layout {
        QString symbol;
        QRect icon;
        QString headlineText;
        QRect headline;
        QRectF capsule;
    };
    static Layout layoutOf(const QRect& rect, const QFont& font, const MeetingResult& result);

    // The preview as it is drawn into `width`: wrapped, at most three lines, the last one cut with an
    // ellipsis when text remains.
    static QStringList previewLines(const QString& preview, const QFont& font, int width);

private:
    QAbstractItemView* m_view;
};

} // namespace nuvra
