// The recording permissions of this desktop: a microphone when an input device exists, speech
// recognition when a recognition model is installed; never undecided.
#include "Await.h"
#include "FakeAudioSystem.h"
#include "TestRunner.h"

#include "engine/SystemRecordingPermissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;
using nuvra::test::awaitTask;
using nuvra::test::FakeAudioSystem;

// Checks that both recording permissions follow from what is present: the devices of an audio
// system and the model files under a list of folders. In the table-driven tests the body reads the
// status and then awaits the matching request, and the two must agree. The last test passes
// neither source, so its answers depend on the process environment and on the sound server of the
// session.
Q_DECLARE_METATYPE(nuvra::AuthorizationStatus)

namespace {

// A language folder laid out as the pocketsphinx model packages are; the files may be empty.
void installModel(const QString& root, const QString& language, const QStringList& files) {
    // An empty list creates nothing, so the root stays an empty folder. The parent folder has to
    // be made first because QFile::open does not create folders.
    for (const QString& file : files) {
        const QString path = QDir(root).filePath(language + u'/' + file);
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
    }
}

// The smallest set that counts as a model in these tests. The same set without words.dict is
// expected to be denied.
const QStringList completeModel{QStringLiteral("acoustic/mdef"), QStringLiteral("lang.lm.bin"),
                                QStringLiteral("words.dict")};

} // namespace

class SystemRecordingPermissionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void microphoneNeedsAnInputDevice_data() {
        QTest::addColumn<QList<AudioSystemDevice>>("devices");
        QTest::addColumn<AuthorizationStatus>("status");
        const AudioSystemDevice speaker{"speaker", 3, QStringLiteral("Speakers"), 0};
        const AudioSystemDevice microphone{"mic", 7, QStringLiteral("Headset"), 1};
        QTest::newRow("no devices") << QList<AudioSystemDevice>() << AuthorizationStatus::denied;
        QTest::newRow("only a speaker") << QList{speaker} << AuthorizationStatus::denied;
        QTest::newRow("a microphone") << QList{speaker, microphone} << AuthorizationStatus::authorized;
    }
    void microphoneNeedsAnInputDevice() {
        QFETCH(QList<AudioSystemDevice>, devices);
        QFETCH(AuthorizationStatus, status);
        // The test keeps its own pointer to the audio system so it can add a device after the
        // permissions object has been built.
        auto audio = std::make_shared<FakeAudioSystem>();
        audio->deviceList = devices;
        QTemporaryDir models;
        SystemRecordingPermissions permissions(audio, {models.path()});

        QCOMPARE(permissions.microphoneStatus(), status);
        // This request yields a bool, so it is compared with whether the expected status is
        // authorized.
        QCOMPARE(awaitTask(permissions.requestMicrophoneAccess()), status == AuthorizationStatus::authorized);

        // A microphone plugged in later counts from the next question on.
        audio->deviceList.append({"usb", 9, QStringLiteral("USB microphone"), 2});
        // In the rows that began as denied, this change shows that the earlier answer was not
        // kept.
        QCOMPARE(permissions.microphoneStatus(), AuthorizationStatus::authorized);
    }

    void speechRecognitionNeedsAnInstalledModel_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<AuthorizationStatus>("status");
        QTest::newRow("empty folder") << QString() << QStringList() << AuthorizationStatus::denied;
        QTest::newRow("model without its dictionary")
            << QStringLiteral("en-us")
            << QStringList{QStringLiteral("acoustic/mdef"), QStringLiteral("lang.lm.bin")}
            << AuthorizationStatus::denied;
        QTest::newRow("US English") << QStringLiteral("en-us") << completeModel
                                    << AuthorizationStatus::authorized;
        // Which language the recording asks for is the recognizer's business, not a permission.
        QTest::newRow("only French") << QStringLiteral("fr-fr") << completeModel
                                     << AuthorizationStatus::authorized;
    }
    void speechRecognitionNeedsAnInstalledModel() {
        QFETCH(QString, language);
        QFETCH(QStringList, files);
        QFETCH(AuthorizationStatus, status);
        QTemporaryDir models;
        installModel(models.path(), language, files);
        QTemporaryDir empty;
        auto audio = std::make_shared<FakeAudioSystem>();
        // The model lies under the second folder, so an authorized row also shows that a folder
        // without a model does not end the search.
        SystemRecordingPermissions permissions(audio, {empty.path(), models.path()});

        QCOMPARE(permissions.speechRecognitionStatus(), status);
        // Unlike the microphone request, this one yields the status itself.
        QCOMPARE(awaitTask(permissions.requestSpeechAuthorization()), status);
    }

    void defaultsAreTheMachinesOwn() {
        QTemporaryDir data;
        // The value alone cannot tell an unset variable from an empty one, so whether it was set
        // is kept separately.
        const QByteArray saved = qgetenv("XDG_DATA_DIRS");
        const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
        // A failed QCOMPARE returns from the test at once; the guard puts the variable back on
        // that path too.
        auto restore =
            qScopeGuard([&] { wasSet ? qputenv("XDG_DATA_DIRS", saved) : qunsetenv("XDG_DATA_DIRS"); });
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path()));

        SystemRecordingPermissions permissions(nullptr, {});
        QCOMPARE(permissions.speechRecognitionStatus(), AuthorizationStatus::denied);
        // The model arrives after the object was built and asked once, so the next answer has to
        // come from a new look at the disk.
        installModel(data.filePath(QStringLiteral("pocketsphinx/model")), QStringLiteral("en-us"),
                     completeModel);
        QCOMPARE(permissions.speechRecognitionStatus(), AuthorizationStatus::authorized);

        // The test session's PulseAudio has a microphone.
        QCOMPARE(permissions.microphoneStatus(), AuthorizationStatus::authorized);
    }
};

NUVRA_TEST(SystemRecordingPermissionsTest)
#include "SystemRecordingPermissionsTest.moc"
