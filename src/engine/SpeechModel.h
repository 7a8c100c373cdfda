#pragma once

#include "core/Result.h"
#include "engine/SpeechRecognizerError.h"

#include <QString>
#include <QStringList>

namespace nuvra {

// Where the files of one language's recognition model lie. PocketSphinx models are installed as
// <data folder>/pocketsphinx/model/<language>/: the acoustic model in a subfolder (the one holding
// "mdef"), a binary language model ("*.lm.bin", not the phonetic one) and a pronunciation
// dictionary ("*.dict"). The language folder is the locale in lower case with a hyphen ("en-us").
struct SpeechModel {
    QString language;
    QString acousticModelPath;
    QString languageModelPath;
    QString dictionaryPath;

    // The model folders of the data folders in XDG_DATA_DIRS (or /usr/local/share and /usr/share).
    static QStringList standardSearchFolders();

    // The model for a locale such as "en-US", "en_US" or "en". Fails with notAuthorized when no
    // model of any language is installed in `searchFolders`, and with recognizerUnavailable when
    // none serves the locale. Only looks at the files; loading them is the decoder's job.
    static Result<SpeechModel, SpeechRecognizerError>
    find(const QString& locale, const QStringList& searchFolders = standardSearchFolders());

    // The model in one language folder, or nothing when a part is missing.
    static std::optional<SpeechModel> fromFolder(const QString& languageFolder);
};

} // namespace nuvra
