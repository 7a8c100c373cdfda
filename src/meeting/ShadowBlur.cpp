/*
 * Softens an alpha image in place by running a box average three times over its rows and columns.
 * The blur and the reach take their box size from one helper, so a margin of that reach holds the
 * whole spread.
 */
#include "meeting/ShadowBlur.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nuvra::ShadowBlur {

namespace {

// One pass of a box blur along rows (or columns) of an 8-bit alpha image; three passes come close
// to a Gaussian.
void boxBlur(QImage& image, int radius, bool alongRows) {
    const int width = image.width();
    const int height = image.height();
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    // The pixel itself and `radius` neighbours on each side: a radius of 3 averages 7 values.
    const int window = 2 * radius + 1;
    std::vector<int> values(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int index) -> uchar& {
            return alongRows ? image.scanLine(line)[index] : image.scanLine(index)[line];
        };
        // The line is copied first because results overwrite it while later sums still need the
        // old values.
        for (int index = 0; index < length; ++index)
            values[size_t(index)] = at(index);
        int sum = 0;
        for (int index = -radius; index <= radius; ++index)
            sum += (index >= 0 && index < length) ? values[size_t(index)] : 0;
        for (int index = 0; index < length; ++index) {
            // Adding half the window rounds to nearest: with 7, a sum of 11 gives 2, not 1.
            at(index) = uchar((sum + window / 2) / window);
            const int leaving = index - radius;
            const int entering = index + radius + 1;
            sum -= (leaving >= 0) ? values[size_t(leaving)] : 0;
            sum += (entering < length) ? values[size_t(entering)] : 0;
        }
    }
}

// Half the asked radius, at least 1: 6 gives boxes of 3 and a reach of 9.
int boxRadius(int radius) {
    return std::max(1, int(std::lround(radius / 2.0)));
}

} // namespace

int reach(int radius) {
    return 3 * boxRadius(radius);
}

void blur(QImage& alpha, int radius) {
    const int box = boxRadius(radius);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, box, true);
        boxBlur(alpha, box, false);
    }
}

} // namespace nuvra::ShadowBlur
