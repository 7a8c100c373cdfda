#pragma once

#include <QStringView>

namespace nuvra {

// Counting in user-perceived characters (extended grapheme clusters) rather than UTF-16 units, so a
// cut never splits a letter from its accent or an emoji from its modifiers. Only the stretch of text
// around the position is segmented, bounded by line breaks (a line feed always ends a grapheme), so a
// cut in a long transcript costs what the cut needs, not what the file holds.
class GraphemeText {
public:
    GraphemeText() = delete;

    // The position `count` graphemes after `position`, or the end of the text when fewer follow.
    // `position` is a grapheme boundary.
    static qsizetype forward(QStringView text, qsizetype position, qsizetype count);
    // The position `count` graphemes before `position`, or 0 when fewer precede it.
    static qsizetype backward(QStringView text, qsizetype position, qsizetype count);
    // The grapheme boundary at or before `position`.
    static qsizetype boundaryAtOrBefore(QStringView text, qsizetype position);
};

} // namespace nuvra
