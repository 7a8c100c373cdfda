/*
 * Finds the files of an installed recognition model for a locale by looking at the disk alone. The
 * lookup reduces the locale to a folder name, walks the search folders in order and has each
 * language folder checked for completeness, so a partly installed model is passed over. No state
 * is kept between calls, so every lookup reads the folders again.
 */
#include "engine/SpeechModel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace nuvra {

namespace {

// Lower-cases before the comparison in find, which is exact: "en_US.UTF-8" becomes "en-us.utf-8"
// and then "en-us".
QString languageFolderName(QString locale) {
    locale = locale.trimmed().toLower();
    locale.replace(QLatin1Char('_'), QLatin1Char('-'));
    // "en-US.UTF-8" and "en-US@posix" name the same language.
    const auto cut = locale.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    return cut < 0 ? locale : locale.left(cut);
}

} // namespace

QStringList SpeechModel::standardSearchFolders() {
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders;
    for (const auto& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << QDir(dir).filePath(QStringLiteral("pocketsphinx/model"));
    // Keeps the first of equal paths, so the order of XDG_DATA_DIRS still decides which folder is
    // searched first.
    folders.removeDuplicates();
    return folders;
}

std::optional<SpeechModel> SpeechModel::fromFolder(const QString& languageFolder) {
    const QDir folder(languageFolder);
    SpeechModel model;
    model.language = folder.dirName();
    const auto subfolders = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const auto& sub : subfolders) {
        if (QFileInfo::exists(QDir(sub.filePath()).filePath(QStringLiteral("mdef")))) {
            model.acousticModelPath = sub.filePath();
            break;
        }
    }
    const auto languageModels = folder.entryInfoList({QStringLiteral("*.lm.bin")}, QDir::Files, QDir::Name);
    for (const auto& file : languageModels) {
        // By name, "en-us-phone.lm.bin" sorts before "en-us.lm.bin", so taking the first file
        // would pick the phonetic model.
        if (!file.fileName().contains(QLatin1String("-phone"))) {
            model.languageModelPath = file.filePath();
            break;
        }
    }
    const auto dictionaries = folder.entryInfoList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
    if (!dictionaries.isEmpty())
        model.dictionaryPath = dictionaries.first().filePath();
    if (model.acousticModelPath.isEmpty() || model.languageModelPath.isEmpty() ||
        model.dictionaryPath.isEmpty())
        return std::nullopt;
    return model;
}

Result<SpeechModel, SpeechRecognizerError> SpeechModel::find(const QString& locale,
                                                             const QStringList& searchFolders) {
    const QString wanted = languageFolderName(locale);
    const QString wantedLanguage = wanted.section(QLatin1Char('-'), 0, 0);
    bool anyInstalled = false;
    std::optional<SpeechModel> sameLanguage;
    for (const auto& root : searchFolders) {
        const auto languages = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const auto& languageFolder : languages) {
            auto model = fromFolder(languageFolder.filePath());
            if (!model)
                continue;
            // Set before the locale is compared, so that a failure can tell "no model at all" from
            // "none for this locale"; an empty locale ends in one of these two errors.
            anyInstalled = true;
            if (wanted.isEmpty())
                continue;
            // An exact match ends the search at once, even when a bare language already has a
            // candidate. A locale with a region accepts nothing else: "en-gb" never falls back to
            // "en-us".
            if (model->language == wanted)
                return *model;
            // A bare language ("en") takes the first model of that language.
            if (!wanted.contains(QLatin1Char('-')) && !sameLanguage &&
                model->language.section(QLatin1Char('-'), 0, 0) == wantedLanguage)
                sameLanguage = model;
        }
    }
    if (sameLanguage)
        return *sameLanguage;
    return anyInstalled ? SpeechRecognizerError::recognizerUnavailable()
                        : SpeechRecognizerError::notAuthorized();
}

} // namespace nuvra
