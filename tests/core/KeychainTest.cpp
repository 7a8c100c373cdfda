// The keychain against the real Secret Service of the test session (gnome-keyring).
#include "TestRunner.h"

#include "core/SecretServiceKeychain.h"

#include <QProcess>
#include <QTest>

using namespace nuvra;

namespace {

struct ProbeOutput {
    int exitCode = -1;
    QString line;
};

ProbeOutput runProbe(const QStringList& arguments,
                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(KEYCHAIN_PROBE), arguments);
    if (!probe.waitForFinished(20000)) {
        probe.kill();
        probe.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    return {probe.exitCode(), QString::fromUtf8(probe.readAllStandardOutput()).trimmed()};
}

int itemCount(const QString& account) {
    const auto output = runProbe({QStringLiteral("count"), account});
    return output.line.startsWith(QLatin1String("ok:")) ? output.line.mid(3).toInt() : -1;
}

} // namespace

class KeychainTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // A leftover item of an earlier run must not make a test pass.
        for (const auto& account : {m_account, m_otherAccount})
            QVERIFY(m_keychain.remove(account).hasValue());
    }

    void savedSecretLoadsBackUnchanged_data() {
        QTest::addColumn<QString>("secret");
        QTest::newRow("ascii key") << QStringLiteral("sk-ant-api03-abcdef");
        QTest::newRow("outside ascii") << QStringLiteral("clé-ñ-密钥-🔑");
        QTest::newRow("long token") << QString(4096, u'x');
    }
    void savedSecretLoadsBackUnchanged() {
        QFETCH(QString, secret);
        QVERIFY(m_keychain.save(secret, m_account).hasValue());
        const auto loaded = m_keychain.load(m_account);
        QVERIFY(loaded.hasValue());
        QCOMPARE(loaded.value(), secret);
    }

    void savingTwiceKeepsOneItemWithTheSecondValue() {
        QVERIFY(m_keychain.save(QStringLiteral("first"), m_account).hasValue());
        QVERIFY(m_keychain.save(QStringLiteral("second"), m_account).hasValue());
        QCOMPARE(m_keychain.load(m_account).value(), QStringLiteral("second"));
        QCOMPARE(itemCount(m_account), 1);
    }

    void accountsAreSeparate() {
        QVERIFY(m_keychain.save(QStringLiteral("one"), m_account).hasValue());
        QVERIFY(m_keychain.save(QStringLiteral("two"), m_otherAccount).hasValue());
        QCOMPARE(m_keychain.load(m_account).value(), QStringLiteral("one"));
        QCOMPARE(m_keychain.load(m_otherAccount).value(), QStringLiteral("two"));
    }

    void savingTheEmptyTextDeletesTheItem() {
        QVERIFY(m_keychain.save(QStringLiteral("secret"), m_account).hasValue());
        QVERIFY(m_keychain.save(QString(), m_account).hasValue());
        QCOMPARE(itemCount(m_account), 0);
        QCOMPARE(m_keychain.load(m_account).value(), QString());
    }

    void removeDeletesAndAMissingItemLoadsEmpty() {
        QVERIFY(m_keychain.save(QStringLiteral("secret"), m_account).hasValue());
        QVERIFY(m_keychain.remove(m_account).hasValue());
        const auto loaded = m_keychain.load(m_account);
        QVERIFY(loaded.hasValue());
        QCOMPARE(loaded.value(), QString());
        QVERIFY(m_keychain.remove(m_account).hasValue());
    }

    void bytesThatAreNotUtf8LoadAsNoSecret() {
        QCOMPARE(runProbe({QStringLiteral("store-hex"), m_account, QStringLiteral("fffe80")}).exitCode, 0);
        QCOMPARE(itemCount(m_account), 1);
        const auto loaded = m_keychain.load(m_account);
        QVERIFY(loaded.hasValue());
        QCOMPARE(loaded.value(), QString());
    }

    void missingSecretServiceIsReportedClearly() {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/nuvra-no-bus"));
        for (const auto& arguments : {QStringList{QStringLiteral("load"), m_account},
                                      QStringList{QStringLiteral("save"), m_account, QStringLiteral("x")}}) {
            const auto output = runProbe(arguments, environment);
            QCOMPARE(output.exitCode, 1);
            QVERIFY2(
                output.line.startsWith(QLatin1String("error:serviceUnavailable:The desktop keyring is not "
                                                     "available")),
                qPrintable(output.line));
        }
    }

    // Last on purpose: it locks the session's keyring and brings it back by replacing the daemon,
    // after which this process's keyring objects are stale.
    void lockedKeyringIsReportedAndNeverLosesTheItem() {
        QVERIFY(m_keychain.save(QStringLiteral("keep me"), m_account).hasValue());
        QCOMPARE(runProbe({QStringLiteral("lock")}).line, QStringLiteral("ok:"));

        const auto saved = runProbe({QStringLiteral("save"), m_account, QStringLiteral("replacement")});
        QVERIFY2(saved.line.startsWith(QLatin1String("error:locked:The desktop keyring is locked.")),
                 qPrintable(saved.line));
        const auto loaded = runProbe({QStringLiteral("load"), m_account});
        QVERIFY2(loaded.line.startsWith(QLatin1String("error:locked:")), qPrintable(loaded.line));
        QCOMPARE(itemCount(m_account), 1);

        unlockByReplacingTheDaemon();
        QCOMPARE(runProbe({QStringLiteral("load"), m_account}).line, QStringLiteral("ok:keep me"));
        QCOMPARE(runProbe({QStringLiteral("save"), m_account, QString()}).exitCode, 0);
    }

private:
    static void unlockByReplacingTheDaemon() {
        const QByteArray password = qgetenv("NUVRA_TEST_KEYRING_PASSWORD");
        QVERIFY2(!password.isEmpty(), "run the tests through tests/session/run");
        QProcess daemon;
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--replace"), QStringLiteral("--unlock"),
                      QStringLiteral("--components=secrets")});
        QVERIFY(daemon.waitForStarted());
        daemon.write(password);
        daemon.closeWriteChannel();
        QVERIFY(daemon.waitForFinished(20000));
        // The new daemon takes the bus name over a moment after the old one lets it go.
        QTRY_COMPARE_WITH_TIMEOUT(runProbe({QStringLiteral("count"), QStringLiteral("nothing")}).line,
                                  QStringLiteral("ok:0"), 10000);
    }

    SecretServiceKeychain m_keychain;
    const QString m_account = QStringLiteral("test.keychain");
    const QString m_otherAccount = QStringLiteral("test.keychain.other");
};

NUVRA_TEST(KeychainTest)
#include "KeychainTest.moc"
