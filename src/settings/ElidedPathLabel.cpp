#include "settings/ElidedPathLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace nuvra {

namespace {

// The text broken into lines of at most `width`, character by character; empty when it takes more
// than `maximumLines`.
QStringList brokenAnywhere(const QString& text, const QFontMetrics& metrics, int width, int maximumLines) {
    QStringList lines;
    QString line;
    for (const QChar character : text) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + character) > width) {
            lines.append(line);
            if (lines.size() == maximumLines)
                return {};
            line.clear();
        }
        line.append(character);
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace

ElidedPathLabel::ElidedPathLabel(int maximumLines, QWidget* parent)
    : QWidget(parent)
    , m_maximumLines(std::max(1, maximumLines)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedPathLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList ElidedPathLabel::lines(int width) const {
    if (m_text.isEmpty())
        return {};
    const QFontMetrics metrics(font());
    width = std::max(width, metrics.averageCharWidth() * 4);
    if (QStringList whole = brokenAnywhere(m_text, metrics, width, m_maximumLines); !whole.isEmpty())
        return whole;
    // Shortened in the middle until it fits; each round gives up about a character's room.
    for (int budget = width * m_maximumLines; budget > 0; budget -= std::max(1, metrics.averageCharWidth())) {
        const QString elided = metrics.elidedText(m_text, Qt::ElideMiddle, budget);
        if (QStringList fitted = brokenAnywhere(elided, metrics, width, m_maximumLines); !fitted.isEmpty())
            return fitted;
    }
    return {metrics.elidedText(m_text, Qt::ElideMiddle, width)};
}

QSize ElidedPathLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = std::min(metrics.horizontalAdvance(m_text), metrics.averageCharWidth() * 60);
    return {std::max(width, 1), heightForWidth(width)};
}

QSize ElidedPathLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 8, metrics.lineSpacing()};
}

int ElidedPathLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    return metrics.lineSpacing() * std::max<int>(1, lines(width).size());
}

void ElidedPathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    const QStringList shown = lines(width());
    // Centred vertically, as a label in a row is.
    int y = (height() - metrics.lineSpacing() * int(shown.size())) / 2;
    for (const QString& line : shown) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void ElidedPathLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace nuvra
