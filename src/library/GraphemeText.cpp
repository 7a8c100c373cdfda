#include "library/GraphemeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace nuvra {

namespace {

struct Stretch {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// At least `reach` units on either side of position, widened to the next line feeds. A position just
// after a line feed is a boundary in any segmentation, so the graphemes inside the stretch are the
// same as in the whole text.
Stretch stretchAround(QStringView text, qsizetype position, qsizetype reach) {
    Stretch stretch;
    const qsizetype from = position - reach;
    if (from > 0) {
        const qsizetype lineFeed = text.left(from).lastIndexOf(u'\n');
        stretch.begin = lineFeed < 0 ? 0 : lineFeed + 1;
    }
    const qsizetype to = position + reach;
    stretch.end = text.size();
    if (to < text.size()) {
        const qsizetype lineFeed = text.indexOf(u'\n', to);
        if (lineFeed >= 0)
            stretch.end = lineFeed + 1;
    }
    return stretch;
}

QTextBoundaryFinder finderOver(QStringView text, const Stretch& stretch) {
    return QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, text.data() + stretch.begin,
                               stretch.end - stretch.begin);
}

// The starting reach: enough for `count` graphemes of plain text; it grows when it falls short.
qsizetype initialReach(qsizetype count) {
    return std::max<qsizetype>(256, count * 8);
}

} // namespace

qsizetype GraphemeText::forward(QStringView text, qsizetype position, qsizetype count) {
    for (qsizetype reach = initialReach(count);; reach *= 4) {
        const Stretch stretch = stretchAround(text, position, reach);
        QTextBoundaryFinder finder = finderOver(text, stretch);
        finder.setPosition(position - stretch.begin);
        qsizetype end = position;
        qsizetype counted = 0;
        while (counted < count) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0)
                break;
            end = stretch.begin + next;
            ++counted;
        }
        if (counted == count || stretch.end == text.size())
            return counted == count ? end : text.size();
    }
}

qsizetype GraphemeText::backward(QStringView text, qsizetype position, qsizetype count) {
    for (qsizetype reach = initialReach(count);; reach *= 4) {
        const Stretch stretch = stretchAround(text, position, reach);
        QTextBoundaryFinder finder = finderOver(text, stretch);
        finder.setPosition(position - stretch.begin);
        qsizetype start = position;
        qsizetype counted = 0;
        while (counted < count) {
            const qsizetype previous = finder.toPreviousBoundary();
            if (previous < 0)
                break;
            start = stretch.begin + previous;
            ++counted;
            if (previous == 0)
                break;
        }
        if (counted == count || stretch.begin == 0)
            return counted == count ? start : 0;
    }
}

qsizetype GraphemeText::boundaryAtOrBefore(QStringView text, qsizetype position) {
    if (position <= 0)
        return 0;
    if (position >= text.size())
        return text.size();
    const Stretch stretch = stretchAround(text, position, 64);
    QTextBoundaryFinder finder = finderOver(text, stretch);
    finder.setPosition(position - stretch.begin);
    if (finder.isAtBoundary())
        return position;
    return stretch.begin + std::max<qsizetype>(0, finder.toPreviousBoundary());
}

} // namespace nuvra
