// The preferences file keeps value types, reads strictly, and never destroys a file it cannot read.
#include "TestRunner.h"

#include "core/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;

namespace {

// QSettings keeps what it wrote in a process-wide cache; reading a copy of the file proves what is on
// disk. The caller checks the copy with QVERIFY: inside Q_ASSERT it would vanish from a release build.
bool copyOnDisk(const UserDefaults& written, const QString& copyPath) {
    // QFile::copy does not overwrite an existing file, so an earlier copy has to go first. The
    // result is ignored because there may be none.
    QFile::remove(copyPath);
    return QFile::copy(written.fileName(), copyPath);
}

} // namespace

// Each test works in a QTemporaryDir of its own, which is deleted with its contents at the end, so
// no preferences pass from one test to another.
class UserDefaultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valuesReadBackWithTheirTypes_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("zero") << QVariant(qint64(0));
        QTest::newRow("negative") << QVariant(qint64(-12));
        // 2 to the 53rd is 9007199254740992, far beyond 32 bits, so this row fails if the value
        // passes through an int.
        QTest::newRow("large integer") << QVariant(qint64(1) << 53);
        // A double without a fraction must not come back as the integer 300.
        QTest::newRow("whole double") << QVariant(300.0);
        QTest::newRow("fraction") << QVariant(1.15);
        QTest::newRow("text") << QVariant(QStringLiteral("Context/Meetings"));
        QTest::newRow("text that looks like a number") << QVariant(QStringLiteral("40"));
        QTest::newRow("list of text") << QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")});
        // Keys that start with a dollar sign are ordinary keys in a caller's map: $date with a
        // text must stay a text, and $$x must keep both its signs.
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("You"), QStringLiteral("Ana")},
                                                     {QStringLiteral("$date"), QStringLiteral("not a date")},
                                                     {QStringLiteral("$$x"), qint64(3)}});
        // The 890 milliseconds belong to the value, so storing whole seconds would fail this row.
        QTest::newRow("date") << QVariant(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC));
        // The length is given because the bytes start with a NUL, where a search for the end would
        // stop: 2 escaped bytes, a space and 8 letters make 11.
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff bookmark", 11));
    }
    void valuesReadBackWithTheirTypes() {
        QFETCH(QVariant, value);
        QTemporaryDir folder;
        UserDefaults written(folder.filePath(QStringLiteral("written.json")));
        written.set("key", value);

        const QString readPath = folder.filePath(QStringLiteral("read.json"));
        QVERIFY(copyOnDisk(written, readPath));
        const UserDefaults read(readPath);
        const QVariant back = read.object("key");
        // The type is checked by itself because QVariant compares numbers across types, so an
        // integer 300 would equal 300.0 in the next line. An int is expected back as a 64-bit
        // integer.
        QCOMPARE(back.typeId(), value.typeId() == QMetaType::Int ? QMetaType::LongLong : value.typeId());
        QCOMPARE(back, value);
    }

    void lookupsGiveOnlyTheExpectedType() {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("prefs.json")));
        defaults.set("text", QStringLiteral("5"));
        defaults.set("integer", qint64(5));
        defaults.set("double", 2.5);
        defaults.set("flag", true);
        defaults.set("mixed", QVariantList{QStringLiteral("a"), qint64(1)});

        // Values are not converted between text and numbers: getters that return an optional give
        // nullopt for the wrong type, the others 0 or false.
        QCOMPARE(defaults.string("integer"), std::nullopt);
        QCOMPARE(defaults.string("text"), QStringLiteral("5"));
        QCOMPARE(defaults.integer("text"), 0);
        QCOMPARE(defaults.integer("flag"), 0);
        QCOMPARE(defaults.integer("double"), 0);
        // A plain 0 from integer() cannot be told from a stored 0; here a missing key gives
        // nullopt instead.
        QCOMPARE(defaults.storedInteger("missing"), std::nullopt);
        // The one widening allowed here is integer to double. In the other direction 2.5 gives 0,
        // not 2.
        QCOMPARE(defaults.doubleValue("integer"), 5.0);
        QCOMPARE(defaults.doubleValue("text"), 0.0);
        QCOMPARE(defaults.boolean("integer"), false);
        QCOMPARE(defaults.boolean("flag"), true);
        // One element that is not text rejects the whole list; the "a" is not picked out.
        QCOMPARE(defaults.stringArray("mixed"), std::nullopt);
        QCOMPARE(defaults.dictionary("text"), std::nullopt);
        QCOMPARE(defaults.date("text"), std::nullopt);
    }

    void removeAndMissingKeys() {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("prefs.json")));
        defaults.set("key", QStringLiteral("value"));
        QVERIFY(defaults.contains("key"));
        defaults.remove("key");
        QVERIFY(!defaults.contains("key"));
        QVERIFY(!defaults.object("key").isValid());
        // The removal has to reach the disk too, so a fresh reader opens a copy of the file.
        const QString copyPath = folder.filePath(QStringLiteral("copy.json"));
        QVERIFY(copyOnDisk(defaults, copyPath));
        QVERIFY(!UserDefaults(copyPath).contains("key"));
    }

    void anUnreadableFileIsKeptAsideBeforeItIsOverwritten_data() {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("cut short") << QByteArray("{\"vaultPathDisplay\": \"/home/ana/Vault\", ");
        // Read into Qt's types level by level, this once overflowed the stack at every start.
        QTest::newRow("nested beyond reason")
            << "{\"vaultPathDisplay\": \"/home/ana/Vault\", \"x\": " + QByteArray(100000, '[') +
                   QByteArray(100000, ']') + "}";
        // Read only up to the NUL, the rest was lost at the next write.
        QTest::newRow("a NUL, then more")
            << QByteArray("{\"vaultPathDisplay\": \"/home/ana/Vault\"}") + '\0' + QByteArray("{\"x\": 1}");
    }

    void anUnreadableFileIsKeptAsideBeforeItIsOverwritten() {
        QFETCH(QByteArray, damaged);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("prefs.json"));
        {
            // The enclosing block closes the file, and so flushes it, before UserDefaults opens
            // the same path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        UserDefaults defaults(path);
        // The path in the damaged text may look intact, but nothing is taken from a file that
        // fails to parse as a whole.
        QVERIFY(!defaults.object("vaultPathDisplay").isValid());
        QVERIFY(!defaults.wasReadable());

        // This is the first write after the failed read. By the time it returns, the damaged bytes
        // must lie unchanged in prefs.json.unreadable.
        defaults.set("captureMode", QStringLiteral("call"));
        QFile aside(path + QLatin1String(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);
    }
};

NUVRA_TEST(UserDefaultsTest)
#include "UserDefaultsTest.moc"
