/*
 * Checks how a speech model is looked up by locale in a list of folders, and where that list comes
 * from. The tests build model folders out of empty files in temporary directories and pass those
 * to SpeechModel::find(), so the outcome does not depend on the models installed on the machine.
 * Two failures are kept apart: no usable model at all, and usable models but none for the locale.
 */
#include "TestRunner.h"

#include "engine/SpeechModel.h"

#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;

namespace {

// Lays out a language folder as the pocketsphinx model packages do; the files' content does not
// matter for finding them.
void installModel(const QDir& root, const QString& language, const QStringList& files) {
    for (const auto& file : files) {
        const QString path = root.filePath(language + QLatin1Char('/') + file);
        // Some names contain a subfolder, such as acoustic/mdef, so the parent of each file is
        // created rather than just the language folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        out.open(QIODevice::WriteOnly);
    }
}

// The smallest set these tests treat as a usable model. lang-phone.lm.bin is there as a decoy: it
// has the same ending as lang.lm.bin and sorts before it, so taking the first match by name would
// pick the wrong file.
const QStringList complete{QStringLiteral("acoustic/mdef"), QStringLiteral("acoustic/means"),
                           QStringLiteral("lang-phone.lm.bin"), QStringLiteral("lang.lm.bin"),
                           QStringLiteral("words.dict")};

} // namespace

class SpeechModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty language means that the lookup has to fail. "en" alone finds en-us, but en-GB must
    // not fall back to it: a country that is named has to match.
    void findsTheModelForALocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("setting form") << QStringLiteral("en-US") << QStringLiteral("en-us");
        QTest::newRow("underscore") << QStringLiteral("en_US") << QStringLiteral("en-us");
        QTest::newRow("with encoding") << QStringLiteral("en_US.UTF-8") << QStringLiteral("en-us");
        QTest::newRow("language alone") << QStringLiteral("en") << QStringLiteral("en-us");
        QTest::newRow("in the second data folder") << QStringLiteral("fr-FR") << QStringLiteral("fr-fr");
        QTest::newRow("another country") << QStringLiteral("en-GB") << QString();
        QTest::newRow("another language") << QStringLiteral("de-DE") << QString();
        QTest::newRow("no locale") << QString() << QString();
    }

    void findsTheModelForALocale() {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QTemporaryDir first;
        QTemporaryDir second;
        installModel(QDir(first.path()), QStringLiteral("en-us"), complete);
        installModel(QDir(second.path()), QStringLiteral("fr-fr"), complete);
        // Incomplete: no dictionary.
        installModel(QDir(first.path()), QStringLiteral("de-de"),
                     {QStringLiteral("acoustic/mdef"), QStringLiteral("lang.lm.bin")});

        const auto model = SpeechModel::find(locale, {first.path(), second.path()});
        if (language.isEmpty()) {
            QVERIFY(!model);
            // Both folders hold a complete model, so the error is about the language, not about
            // missing models. The German folder has to count as absent although it exists.
            QCOMPARE(model.error(), SpeechRecognizerError::recognizerUnavailable());
            return;
        }
        QVERIFY(model);
        QCOMPARE(model->language, language);
        QVERIFY(model->acousticModelPath.endsWith(language + QStringLiteral("/acoustic")));
        // The phonetic language model is for phoneme decoding, not words.
        QVERIFY(model->languageModelPath.endsWith(QStringLiteral("/lang.lm.bin")));
        QVERIFY(model->dictionaryPath.endsWith(QStringLiteral("/words.dict")));
    }

    // The first folder lacks a language model and the second does not exist; either way no
    // complete model is left for any language, which gives a different error from an unmatched
    // locale.
    void noUsableModelMeansNotAuthorized() {
        QTemporaryDir root;
        installModel(QDir(root.path()), QStringLiteral("en-us"),
                     {QStringLiteral("acoustic/mdef"), QStringLiteral("words.dict")});
        QCOMPARE(SpeechModel::find(QStringLiteral("en-US"), {root.path()}).error(),
                 SpeechRecognizerError::notAuthorized());
        QCOMPARE(
            SpeechModel::find(QStringLiteral("en-US"), {root.filePath(QStringLiteral("missing"))}).error(),
            SpeechRecognizerError::notAuthorized());
    }

    void searchesTheDataFolders() {
        const QByteArray saved = qgetenv("XDG_DATA_DIRS");
        // An unset variable and an empty one both read as an empty array, so this flag is needed
        // to restore the right state. The guard also runs when a failing QCOMPARE returns early.
        const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
        auto restore =
            qScopeGuard([&] { wasSet ? qputenv("XDG_DATA_DIRS", saved) : qunsetenv("XDG_DATA_DIRS"); });
        // The trailing slash on the second entry must not lead to a double slash in the result,
        // and the order of the entries has to be kept.
        qputenv("XDG_DATA_DIRS", "/opt/a:/opt/b/");
        QCOMPARE(SpeechModel::standardSearchFolders(),
                 (QStringList{QStringLiteral("/opt/a/pocketsphinx/model"),
                              QStringLiteral("/opt/b/pocketsphinx/model")}));
        // Without the variable the usual system data folders have to be searched.
        qunsetenv("XDG_DATA_DIRS");
        QVERIFY(
            SpeechModel::standardSearchFolders().contains(QStringLiteral("/usr/share/pocketsphinx/model")));
    }
};

NUVRA_TEST(SpeechModelTest)
#include "SpeechModelTest.moc"
