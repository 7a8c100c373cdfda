#pragma once

#include <QStringView>

namespace nuvra {

// Counting in user-perceived characters (extended grapheme clusters) rather than UTF-16 units, so a
// cut never splits a letter from its accent or an emoji from its modifiers. Only a bounded stretch of
// text around the position is segmented, whatever the text holds, so a cut costs what the counted
// graphemes need, never what the file holds: not even a text without line breaks is read to its end.
//
// The rules that join characters look only a few characters back or ahead, so a stretch cut anywhere
// segments like the whole text once `context` units inside its cut ends. Runs of combining marks or
// flags longer than that, which no person writes, may be cut elsewhere than the whole text would cut
// them, and a count that would reach further than `maxReach` units ends early, at the last grapheme
// within it.
class GraphemeText {
public:
    GraphemeText() = delete;

    static constexpr qsizetype context = 64;
    static constexpr qsizetype maxReach = 65536;

    // The position `count` graphemes after `position`, or the end of the text when fewer follow.
    // `position` is a grapheme boundary.
    static qsizetype forward(QStringView text, qsizetype position, qsizetype count);
    // The position `count` graphemes before `position`, or 0 when fewer precede it.
    static qsizetype backward(QStringView text, qsizetype position, qsizetype count);
    // The grapheme boundary at or before `position`.
    static qsizetype boundaryAtOrBefore(QStringView text, qsizetype position);
};

} // namespace nuvra
