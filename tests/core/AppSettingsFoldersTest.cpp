// The settings store's folders and derived values: the notes, meetings and audio folders, the
// persona lines, the text size step and the appearance hand-off.
#include "SettingsScope.h"
#include "TemporaryHome.h"
#include "TestRunner.h"

#include "core/AppSettings.h"
#include "core/SecretServiceKeychain.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;

Q_DECLARE_METATYPE(std::optional<QUrl>)

namespace {

// Returns an optional so that both sides of the QCOMPARE calls have the same type as the store's
// getters. QUrl::fromLocalFile keeps a trailing slash, so a path ending in "Meetings/" does not
// equal one ending in "Meetings".
std::optional<QUrl> folderUrl(const QString& path) {
    return QUrl::fromLocalFile(path);
}

} // namespace

// Each test builds a fresh AppSettings over the defaults of its own SettingsScope, so a value set
// in one test does not reach the next. Where folders matter, a TemporaryHome is declared first;
// locals are destroyed in reverse order, so the home outlives the scope and the store that look
// into it.
class AppSettingsFoldersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theVaultFallsBackToItsPathInTheHomeFolder() {
        test::TemporaryHome home;
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        // No vault has been set and the fallback folder does not exist yet, so neither folder
        // resolves.
        QCOMPARE(settings.resolvedVaultURL(), std::nullopt);
        QCOMPARE(settings.meetingsFolderURL(), std::nullopt);

        // The store is not told about the new folder. The same object answers differently on the
        // next call, so the result has to be worked out from the disk per call and not fixed at
        // construction.
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Nuvra-Vault")));
        QCOMPARE(settings.resolvedVaultURL(), folderUrl(home.filePath(QStringLiteral("Nuvra-Vault"))));
        // The meetings folder need not exist yet: the writer creates it.
        QCOMPARE(settings.meetingsFolderURL(),
                 folderUrl(home.filePath(QStringLiteral("Nuvra-Vault/Context/Meetings/"))));
        // A leading slash does not make the subfolder absolute: "/Work/Calls" lands under the
        // vault, and the result still ends in a slash.
        settings.setMeetingsSubfolder(QStringLiteral("/Work/Calls"));
        QCOMPARE(settings.meetingsFolderURL(),
                 folderUrl(home.filePath(QStringLiteral("Nuvra-Vault/Work/Calls/"))));
    }

    // The store keeps two things apart: the path it shows and the folder it resolves. The test
    // drives them to different values and checks that resolving follows the folder accepted by
    // setVaultURL, even in a second store built from the same defaults.
    void aChosenVaultIsFoundByItselfAcrossRestarts() {
        test::TemporaryHome home;
        test::SettingsScope scope;
        const QString chosen = home.filePath(QStringLiteral("Notes Folder"));
        const QString other = home.filePath(QStringLiteral("Other"));
        // Both folders must exist, or an unresolved one could be put down to a missing directory
        // instead of to the store's choice.
        QVERIFY(QDir().mkpath(chosen) && QDir().mkpath(other));
        {
            AppSettings settings(scope.defaults(), m_keychain);
            QSignalSpy pathChanged(&settings, &AppSettings::vaultPathChanged);
            settings.setVaultURL(QUrl::fromLocalFile(chosen));
            QCOMPARE(settings.vaultPath(), chosen);
            QCOMPARE(pathChanged.count(), 1);
            QCOMPARE(settings.resolvedVaultURL(), folderUrl(chosen));
            // A folder that cannot be kept changes the shown path only.
            settings.setVaultURL(QUrl::fromLocalFile(home.filePath(QStringLiteral("missing"))));
            QCOMPARE(settings.vaultPath(), home.filePath(QStringLiteral("missing")));
            QCOMPARE(settings.resolvedVaultURL(), folderUrl(chosen));
            // Sets the shown path alone, just before the first store is destroyed. If the
            // restarted store resolved by path, it would now answer with "Other" instead of "Notes
            // Folder".
            settings.setVaultPath(other);
        }
        AppSettings restarted(scope.defaults(), m_keychain);
        QCOMPARE(restarted.resolvedVaultURL(), folderUrl(chosen));
        QCOMPARE(restarted.meetingsFolderURL(), folderUrl(chosen + QStringLiteral("/Context/Meetings/")));

        // Gone is gone: the shown path is not tried, though it names a folder that exists.
        QVERIFY(QDir(chosen).removeRecursively());
        QCOMPARE(restarted.resolvedVaultURL(), std::nullopt);
        QCOMPARE(restarted.meetingsFolderURL(), std::nullopt);
    }

    // Unlike the vault, the audio folder resolves from the plain path, so setting the text is
    // enough provided the directory exists.
    void theAudioFolderPathIsTakenLiterally() {
        test::TemporaryHome home;
        test::SettingsScope scope;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Audio"))));
        AppSettings settings(scope.defaults(), m_keychain);
        // The "Audio" directory is already there, yet with no path set the store offers no
        // fallback.
        QCOMPARE(settings.resolvedAudioStorageURL(), std::nullopt);
        // The tilde is not expanded. Since the home folder does hold "Audio", an expanding store
        // would find it and fail the next check.
        settings.setAudioStoragePath(QStringLiteral("~/Audio"));
        QCOMPARE(settings.resolvedAudioStorageURL(), std::nullopt);
        settings.setAudioStoragePath(home.filePath(QStringLiteral("Audio")));
        QCOMPARE(settings.resolvedAudioStorageURL(), folderUrl(home.filePath(QStringLiteral("Audio"))));

        const QString chosen = home.filePath(QStringLiteral("Recordings"));
        QVERIFY(QDir().mkpath(chosen));
        settings.setAudioStorageURL(QUrl::fromLocalFile(chosen));
        QCOMPARE(settings.audioStoragePath(), chosen);
        // A temporary second store over the same defaults shows that the chosen folder was
        // persisted and not just held in memory.
        QCOMPARE(AppSettings(scope.defaults(), m_keychain).resolvedAudioStorageURL(), folderUrl(chosen));
        QVERIFY(QDir(chosen).removeRecursively());
        // The store that set the folder notices its removal as well, so existence is checked again
        // when resolving.
        QCOMPARE(settings.resolvedAudioStorageURL(), std::nullopt);
    }

    void personaLines_data() {
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("expected");
        QTest::newRow("neither") << QString() << QString() << QString();
        QTest::newRow("both")
            << QStringLiteral("PM at Acme") << QStringLiteral("pricing, churn")
            << QStringLiteral("The user's role/context: PM at Acme\nFocus areas/keywords: pricing, churn");
        QTest::newRow("keywords only")
            << QString() << QStringLiteral("hiring") << QStringLiteral("Focus areas/keywords: hiring");
        // Only an empty value drops its line; blanks are not trimmed. The expected text ends in
        // three spaces, one from the label and two from the persona.
        QTest::newRow("blanks are kept")
            << QStringLiteral("  ") << QString() << QStringLiteral("The user's role/context:   ");
    }

    void personaLines() {
        QFETCH(QString, persona);
        QFETCH(QString, keywords);
        QFETCH(QString, expected);
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        QSignalSpy changed(&settings, &AppSettings::personaContextChanged);
        settings.setCopilotPersona(persona);
        settings.setCopilotFocusKeywords(keywords);
        QCOMPARE(settings.personaContext(), expected);
        // Setting an empty value over the empty default is no change and sends no signal. So
        // "both" gives 2, "keywords only" gives 1 and "neither" gives 0.
        QCOMPARE(changed.count(), int(!persona.isEmpty()) + int(!keywords.isEmpty()));
    }

    // The rows sit near the edges of the steps: 1.44 is still xxxLarge while 1.45 is
    // accessibility1, and 0.85 and 0.9 share small. 3.0 stays at accessibility1, the same size as
    // 1.45.
    void textSizeSteps_data() {
        QTest::addColumn<double>("multiplier");
        QTest::addColumn<DynamicTypeSize>("expected");
        QTest::newRow("0.5") << 0.5 << DynamicTypeSize::xSmall;
        QTest::newRow("0.85") << 0.85 << DynamicTypeSize::small;
        QTest::newRow("0.9") << 0.9 << DynamicTypeSize::small;
        QTest::newRow("1.0") << 1.0 << DynamicTypeSize::medium;
        QTest::newRow("1.05") << 1.05 << DynamicTypeSize::large;
        QTest::newRow("1.2") << 1.2 << DynamicTypeSize::xLarge;
        QTest::newRow("1.3") << 1.3 << DynamicTypeSize::xxLarge;
        QTest::newRow("1.44") << 1.44 << DynamicTypeSize::xxxLarge;
        QTest::newRow("1.45") << 1.45 << DynamicTypeSize::accessibility1;
        QTest::newRow("3.0") << 3.0 << DynamicTypeSize::accessibility1;
    }

    void textSizeSteps() {
        QFETCH(double, multiplier);
        QFETCH(DynamicTypeSize, expected);
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        settings.setTextSizeMultiplier(multiplier);
        QCOMPARE(settings.dynamicTypeSize(), expected);
    }

    void everyAppearanceAssignmentReachesTheApplier() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        settings.applyAppearance(); // nothing to hand it to yet
        QList<AppearanceMode> applied;
        settings.setAppearanceApplier([&applied](AppearanceMode mode) { applied.append(mode); });
        // Installing the applier does not call it; this explicit call does, and hands over the
        // default mode, system.
        settings.applyAppearance();
        settings.setAppearanceMode(AppearanceMode::dark);
        // Assigning the same mode again is deliberate: the setter must not swallow it, so dark is
        // expected twice.
        settings.setAppearanceMode(AppearanceMode::dark);
        settings.setAppearanceMode(AppearanceMode::light);
        // One entry comes from applyAppearance and three from the setters. The list is wrapped in
        // parentheses because QCOMPARE is a macro and would split its arguments at the commas
        // inside the braces.
        QCOMPARE(applied, (QList<AppearanceMode>{AppearanceMode::system, AppearanceMode::dark,
                                                 AppearanceMode::dark, AppearanceMode::light}));
    }

private:
    std::shared_ptr<KeychainHelper> m_keychain = std::make_shared<SecretServiceKeychain>();
};

NUVRA_TEST(AppSettingsFoldersTest)
#include "AppSettingsFoldersTest.moc"
