/*
 * Finds positions a number of graphemes away from a given one by running Qt's boundary finder over
 * a window of the text. forward() and backward() count boundaries inside the window's trusted part
 * and, when the count falls short, widen the window and count again from the original position.
 * boundaryAtOrBefore() makes do with one small window. The finder's positions are relative to the
 * window, so stretch.begin is added back to its results.
 */
#include "library/GraphemeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace nuvra {

namespace {

struct Stretch {
    qsizetype begin = 0;
    qsizetype end = 0;
    // The part whose boundaries are those of the whole text: all of it but `context` units inside an
    // end that is not the text's own.
    qsizetype trustedBegin = 0;
    qsizetype trustedEnd = 0;
};

// `reach` units on either side of the position, and the context beyond them, never splitting a
// surrogate pair.
Stretch stretchAround(QStringView text, qsizetype position, qsizetype reach) {
    Stretch stretch;
    // Position 1000 with a reach of 256 in a long text gives the window 680 to 1320, trusted from
    // 744 to 1256.
    stretch.begin = std::max<qsizetype>(0, position - reach - GraphemeText::context);
    if (stretch.begin > 0 && text[stretch.begin].isLowSurrogate())
        --stretch.begin;
    stretch.end = std::min(text.size(), position + reach + GraphemeText::context);
    if (stretch.end < text.size() && text[stretch.end].isLowSurrogate())
        ++stretch.end;
    stretch.trustedBegin = stretch.begin == 0 ? 0 : stretch.begin + GraphemeText::context;
    stretch.trustedEnd = stretch.end == text.size() ? text.size() : stretch.end - GraphemeText::context;
    return stretch;
}

QTextBoundaryFinder finderOver(QStringView text, const Stretch& stretch) {
    // The finder reads the characters in place without copying them, so the text must outlive it.
    return QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, text.data() + stretch.begin,
                               stretch.end - stretch.begin);
}

// The starting reach: enough for `count` graphemes of plain text; it grows when it falls short.
qsizetype initialReach(qsizetype count) {
    // A count of 10 starts at 256 units, 100 at 800, and 20000 is capped at 65536.
    return std::min(GraphemeText::maxReach, std::max<qsizetype>(256, count * 8));
}

} // namespace

qsizetype GraphemeText::forward(QStringView text, qsizetype position, qsizetype count) {
    // A reach of 256 grows to 1024, 4096, 16384 and 65536, where the return below ends the loop.
    for (qsizetype reach = initialReach(count);; reach = std::min(maxReach, reach * 4)) {
        const Stretch stretch = stretchAround(text, position, reach);
        QTextBoundaryFinder finder = finderOver(text, stretch);
        finder.setPosition(position - stretch.begin);
        qsizetype end = position;
        qsizetype counted = 0;
        while (counted < count) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0 || stretch.begin + next > stretch.trustedEnd)
                break;
            end = stretch.begin + next;
            ++counted;
        }
        if (counted == count || reach == maxReach)
            return end;
        // The window already ends with the text, so fewer than `count` graphemes follow and
        // widening it would find no more.
        if (stretch.end == text.size())
            return text.size();
    }
}

qsizetype GraphemeText::backward(QStringView text, qsizetype position, qsizetype count) {
    for (qsizetype reach = initialReach(count);; reach = std::min(maxReach, reach * 4)) {
        const Stretch stretch = stretchAround(text, position, reach);
        QTextBoundaryFinder finder = finderOver(text, stretch);
        finder.setPosition(position - stretch.begin);
        qsizetype start = position;
        qsizetype counted = 0;
        while (counted < count && start > stretch.trustedBegin) {
            const qsizetype previous = finder.toPreviousBoundary();
            if (previous < 0 || stretch.begin + previous < stretch.trustedBegin)
                break;
            start = stretch.begin + previous;
            ++counted;
        }
        if (counted == count || reach == maxReach)
            return start;
        if (stretch.begin == 0)
            return 0;
    }
}

qsizetype GraphemeText::boundaryAtOrBefore(QStringView text, qsizetype position) {
    if (position <= 0)
        return 0;
    if (position >= text.size())
        return text.size();
    const Stretch stretch = stretchAround(text, position, context);
    QTextBoundaryFinder finder = finderOver(text, stretch);
    finder.setPosition(position - stretch.begin);
    if (finder.isAtBoundary())
        return position;
    // The finder answers -1 when no boundary precedes, which becomes the window's own beginning.
    return stretch.begin + std::max<qsizetype>(0, finder.toPreviousBoundary());
}

} // namespace nuvra
