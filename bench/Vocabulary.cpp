/*
 * Spells words from the caller's generator, advancing its state; the same word may come twice.
 */
#include "Vocabulary.h"

namespace nuvra::bench {

QStringList makeVocabulary(QRandomGenerator& random, int size, int shortest, int longest) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    QStringList words;
    while (words.size() < size) {
        QString word;
        // bounded() excludes its limit, hence the + 1: for 2 to 9, bounded(8) adds 0 to 7.
        const int length = shortest + int(random.bounded(longest - shortest + 1));
        for (int index = 0; index < length; ++index)
            word += QLatin1Char(letters[random.bounded(26)]);
        words.append(word);
    }
    return words;
}

} // namespace nuvra::bench
