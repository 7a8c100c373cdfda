#pragma once

#include <QRandomGenerator>
#include <QStringList>

namespace nuvra::bench {

// `size` made-up words of lower-case letters, each `shortest` to `longest` letters long, for generated
// notes and meetings; the same generator state gives the same words.
QStringList makeVocabulary(QRandomGenerator& random, int size, int shortest, int longest);

} // namespace nuvra::bench
