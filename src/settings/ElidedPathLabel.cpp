#include "settings/ElidedPathLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace nuvra {

namespace {

const QChar ellipsis(0x2026);

// The places a line may end: after a folder separator or a space, so that a folder's name is never
// split between two lines.
QStringList breakablePieces(const QString& text) {
    QStringList pieces;
    QString piece;
    for (const QChar character : text) {
        piece.append(character);
        if (character == QLatin1Char('/') || character == QLatin1Char(' ')) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// The text broken into lines of at most `width` at its break places; empty when it takes more than
// `maximumLines` or a piece is wider than a line.
QStringList brokenAtSeparators(const QString& text, const QFontMetrics& metrics, int width,
                               int maximumLines) {
    QStringList lines;
    QString line;
    for (const QString& piece : breakablePieces(text)) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + piece) > width) {
            lines.append(line);
            if (lines.size() == maximumLines)
                return {};
            line.clear();
        }
        // A trailing space takes no room at the end of a line.
        if (metrics.horizontalAdvance(piece.trimmed()) > width)
            return {};
        line.append(piece);
    }
    if (!line.isEmpty())
        lines.append(line);
    for (QString& each : lines) {
        while (each.endsWith(QLatin1Char(' ')))
            each.chop(1);
    }
    return lines;
}

// The path with whole folders left out of its middle, for `kept` folders of its start and of its
// end: the ones nearest the end count most, as they name the folder itself.
QStringList withoutMiddleFolders(const QString& text) {
    const QStringList folders = text.split(QLatin1Char('/'));
    QStringList shortened;
    // From the most folders kept to the fewest; at each count, more of the end than of the start.
    for (qsizetype kept = folders.size() - 1; kept >= 2; --kept) {
        for (qsizetype head = 1; head < kept; ++head) {
            const qsizetype tail = kept - head;
            if (head + tail >= folders.size())
                continue;
            QStringList parts = folders.mid(0, head);
            parts.append(QString(ellipsis));
            parts.append(folders.mid(folders.size() - tail));
            shortened.append(parts.join(QLatin1Char('/')));
        }
    }
    // At the narrowest, the end alone.
    for (qsizetype tail = folders.size() - 1; tail >= 1; --tail)
        shortened.append(QString(ellipsis) + QLatin1Char('/') +
                         folders.mid(folders.size() - tail).join(QLatin1Char('/')));
    return shortened;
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
    if (QStringList whole = brokenAtSeparators(m_text, metrics, width, m_maximumLines); !whole.isEmpty())
        return whole;
    // Whole folders left out of the middle, as few as will do.
    for (const QString& shortened : withoutMiddleFolders(m_text)) {
        if (QStringList fitted = brokenAtSeparators(shortened, metrics, width, m_maximumLines);
            !fitted.isEmpty())
            return fitted;
    }
    // A single name too long for a line: shortened inside, with its start and end in view.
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
