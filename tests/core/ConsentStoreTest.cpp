/*
 * Checks how consent to recording and the live chat acknowledgement are stored and read back. The
 * consent functions take no store as an argument, so a SettingsScope must exist before they are
 * called, and the tests look at the raw keys through its defaults. Consent to recording is worked
 * out from two stored values on reading, while acknowledging live chat records a time without
 * granting recording consent.
 */
#include "SettingsScope.h"
#include "TestRunner.h"

#include "core/ConsentStore.h"
#include "core/SettingsKeys.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>

using namespace nuvra;

class ConsentStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aNewUserHasGivenNothing() {
        test::SettingsScope scope;
        QVERIFY(!hasRecordingConsent());
        QCOMPARE(recordingConsentTimestamp(), std::nullopt);
        QCOMPARE(liveChatAcknowledgedTimestamp(), std::nullopt);
    }

    // The application's version is kept with the acknowledgement; without one, the empty text.
    void recordingConsentIsStoredWithItsRecord_data() {
        QTest::addColumn<QString>("appVersion");
        QTest::newRow("with a version") << QCoreApplication::applicationVersion();
        QTest::newRow("without a version") << QString();
    }

    void recordingConsentIsStoredWithItsRecord() {
        QFETCH(QString, appVersion);
        const QString startVersion = QCoreApplication::applicationVersion();
        // The version belongs to the whole application object, so the guard restores it even when
        // a check below ends the function early.
        const auto restoreVersion =
            qScopeGuard([&] { QCoreApplication::setApplicationVersion(startVersion); });
        QCoreApplication::setApplicationVersion(appVersion);
        test::SettingsScope scope;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        recordRecordingConsent();
        const QDateTime after = QDateTime::currentDateTimeUtc();

        QVERIFY(hasRecordingConsent());
        const auto timestamp = recordingConsentTimestamp();
        // The lower bound is a millisecond early to allow for a time that loses a fraction in its
        // stored form. The upper bound needs no such slack.
        QVERIFY(timestamp && *timestamp >= before.addMSecs(-1) && *timestamp <= after);
        UserDefaults defaults = scope.defaults();
        QCOMPARE(defaults.object(ConsentKeys::recordingConsentVersion), QVariant(qint64(1)));
        // The optional makes the row without a version strict: the key must be present with an
        // empty text, as a missing key would read as nullopt.
        QCOMPARE(defaults.string(ConsentKeys::recordingConsentAppVersion), std::optional(appVersion));
    }

    // The flag alone is not consent: the notice's version must be stored as a positive integer.
    void consentNeedsTheFlagAndAPositiveVersion_data() {
        QTest::addColumn<QVariant>("flag");
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<bool>("consent");
        QTest::newRow("true, version 1") << QVariant(true) << QVariant(qint64(1)) << true;
        QTest::newRow("true, a later version") << QVariant(true) << QVariant(qint64(3)) << true;
        QTest::newRow("true, version 0") << QVariant(true) << QVariant(qint64(0)) << false;
        QTest::newRow("true, negative version") << QVariant(true) << QVariant(qint64(-1)) << false;
        // An invalid QVariant stands for a missing key: the test function skips the write for it,
        // so the flag is stored alone.
        QTest::newRow("true, no version") << QVariant(true) << QVariant() << false;
        QTest::newRow("true, version as text") << QVariant(true) << QVariant(QStringLiteral("1")) << false;
        QTest::newRow("false, version 1") << QVariant(false) << QVariant(qint64(1)) << false;
        QTest::newRow("flag as text") << QVariant(QStringLiteral("true")) << QVariant(qint64(1)) << false;
    }
    void consentNeedsTheFlagAndAPositiveVersion() {
        QFETCH(QVariant, flag);
        QFETCH(QVariant, version);
        QFETCH(bool, consent);
        test::SettingsScope scope;
        UserDefaults defaults = scope.defaults();
        defaults.set(ConsentKeys::recordingConsentAcknowledged, flag);
        if (version.isValid())
            defaults.set(ConsentKeys::recordingConsentVersion, version);
        QCOMPARE(hasRecordingConsent(), consent);
    }

    void liveChatAcknowledgementMovesItsTimestampAndLeavesTheSwitchAlone() {
        test::SettingsScope scope;
        acknowledgeLiveChat();
        const auto first = liveChatAcknowledgedTimestamp();
        QVERIFY(first);
        // Without this pause both acknowledgements could fall within the same millisecond, and the
        // second time would not be strictly later.
        QTest::qWait(5);
        acknowledgeLiveChat();
        const auto second = liveChatAcknowledgedTimestamp();
        QVERIFY(second && *second > *first);

        UserDefaults defaults = scope.defaults();
        QCOMPARE(defaults.object(ConsentKeys::liveChatAcknowledged), QVariant(true));
        // ConsentKeys and SettingsKeys each have a liveChatEnabled, and they name different keys:
        // the acknowledgement sets this one to true and must leave the other absent.
        QCOMPARE(defaults.object(ConsentKeys::liveChatEnabled), QVariant(true));
        // The live panels obey the settings store's own switch, which only the disclosure's caller sets.
        QVERIFY(!defaults.contains(SettingsKeys::liveChatEnabled));
        QVERIFY(!hasRecordingConsent());
    }

    void legalLinksShareOneSecureHost() {
        const QList<QPair<QUrl, QString>> links = {
            {consentURL::terms(), QStringLiteral("/terms")},
            {consentURL::privacy(), QStringLiteral("/privacy")},
            {consentURL::recordingLaws(), QStringLiteral("/recording-laws")}};
        for (const auto& [url, path] : links) {
            QCOMPARE(url.scheme(), QStringLiteral("https"));
            // The host is compared with that of terms() rather than with a fixed name, so the
            // links may move to another host, but only together.
            QCOMPARE(url.host(), consentURL::terms().host());
            QCOMPARE(url.path(), path);
        }
    }
};

NUVRA_TEST(ConsentStoreTest)
#include "ConsentStoreTest.moc"
