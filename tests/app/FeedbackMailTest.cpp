// The feedback and bug-report drafts: their texts from fixed system information, the link they
// become, the check for a running Ollama server against real processes, and the hand-over to the
// desktop's mail handler.
#include "TestRunner.h"

#include "app/FeedbackMail.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace nuvra;

namespace {

// Checks the mail drafts from the inside out: first the subjects and text blocks built from fixed
// system information, then the percent-encoding, then the whole link read back into its parts. The
// line about Ollama is tested against a real child process. Finally both drafts are sent with a
// catcher registered as the mailto handler, so the links can be examined without opening a mail
// program. That last step uses the machine's real values, so it checks mostly the shape of the
// lines.
SystemInfo fixedInfo(const QString& version = QStringLiteral("1.4"),
                     const QString& build = QStringLiteral("27"), std::uint64_t memory = 17179869184ULL) {
    SystemInfo info;
    info.version = version;
    info.build = build;
    info.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    info.hardwareModel = QStringLiteral("Standard PC (Q35 + ICH9, 2009)");
    info.memoryBytes = memory;
    info.ollamaLine = QStringLiteral("Ollama running: No");
    return info;
}

// Decodes fully, so %26 and %0A come back as "&" and a line feed and the result can be compared
// with the plain text that went in.
QString queryValue(const QUrl& url, const QString& key) {
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// Stands in for the desktop's mail program.
class MailCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    // Registered by its name as a string, so it must stay a slot called "open" that takes one
    // QUrl. Renaming it would still compile.
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class FeedbackMailTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void subjects_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<QString>("bugReport");
        QTest::addColumn<QString>("appLine");
        QTest::newRow("known") << "1.4"
                               << "27" << QStringLiteral("Nuvra Feedback \u2014 v1.4 (27)")
                               << QStringLiteral("Nuvra Bug Report \u2014 v1.4 (27)")
                               << QStringLiteral("App: Nuvra 1.4 (27)");
        QTest::newRow("no build") << "1.4"
                                  << "?" << QStringLiteral("Nuvra Feedback \u2014 v1.4 (?)")
                                  << QStringLiteral("Nuvra Bug Report \u2014 v1.4 (?)")
                                  << QStringLiteral("App: Nuvra 1.4 (?)");
    }

    void subjects() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        const SystemInfo info = fixedInfo(version, build);
        QTEST(feedbackSubject(info), "feedback");
        QTEST(bugReportSubject(info), "bugReport");
        // Entry 0 is the block's heading, so entry 1 is the line with the app's version.
        QTEST(systemInfoBlock(info).split(QLatin1Char('\n')).value(1), "appLine");
    }

    void memoryInWholeGibibytes_data() {
        // Sizes are rounded down to whole units of 2^30 bytes: 25769803775 is one byte short of 24
        // units and gives 23, and 1073741823 is one short of a single unit and gives 0.
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("line");
        QTest::newRow("16 GiB") << quint64(17179869184ULL) << "Memory: 16GB";
        QTest::newRow("just under 24 GiB") << quint64(25769803775ULL) << "Memory: 23GB";
        QTest::newRow("under one") << quint64(1073741823ULL) << "Memory: 0GB";
    }

    void memoryInWholeGibibytes() {
        QFETCH(quint64, bytes);
        // Entry 4 is the memory line, after the heading, app, system and hardware lines.
        QTEST(systemInfoBlock(fixedInfo(QStringLiteral("1.4"), QStringLiteral("27"), bytes))
                  .split(QLatin1Char('\n'))
                  .value(4),
              "line");
    }

    void blockAndBodies() {
        const SystemInfo info = fixedInfo();
        const QString block = QStringLiteral("--- System Info (auto-generated) ---\n"
                                             "App: Nuvra 1.4 (27)\n"
                                             "Linux: Debian GNU/Linux 12 (bookworm)\n"
                                             "Hardware: Standard PC (Q35 + ICH9, 2009)\n"
                                             "Memory: 16GB\n"
                                             "Ollama running: No");
        QCOMPARE(systemInfoBlock(info), block);
        // The two line feeds leave empty lines above the block. They also shift its lines by two,
        // which the indexes in draftsReachTheMailHandler count on.
        QCOMPARE(feedbackBody(info), QStringLiteral("\n\n") + block);
        QCOMPARE(bugReportBody(info), QStringLiteral("**What happened:**\n[Describe the bug]\n\n"
                                                     "**What I expected:**\n[What should have happened]\n\n"
                                                     "**Steps to reproduce:**\n1.\n2.\n3.\n\n") +
                                          block);
        QVERIFY(!feedbackBody(info).endsWith(QLatin1Char('\n')));
        QVERIFY(!bugReportBody(info).endsWith(QLatin1Char('\n')));
    }

    void percentEncoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("space and line feed") << "a b\nc"
                                             << "a%20b%0Ac";
        QTest::newRow("em dash") << QStringLiteral("\u2014") << "%E2%80%94";
        QTest::newRow("brackets") << "[Describe the bug]"
                                  << "%5BDescribe%20the%20bug%5D";
        // "&", "=" and "+" pass through unchanged, so this function alone does not keep a value in
        // one piece inside a query. The link has to escape "&" in addition, which
        // ampersandStaysInsideItsValue checks.
        QTest::newRow("kept") << "**What happened:** (27) a@b.c !$&'+,-./;=?_~"
                              << "**What%20happened:**%20(27)%20a@b.c%20!$&'+,-./;=?_~";
        // The percent sign itself must be encoded, or text that happens to contain something like
        // "%20" would come back as a space.
        QTest::newRow("percent, hash, quote") << "100% #1 \"x\""
                                              << "100%25%20%231%20%22x%22";
        QTest::newRow("umlaut") << QStringLiteral("\u00fc") << "%C3%BC";
        QTest::newRow("empty") << ""
                               << "";
    }

    void percentEncoding() {
        QFETCH(QString, text);
        QTEST(percentEncodeQuery(text), "encoded");
    }

    void mailLink() {
        const SystemInfo info = fixedInfo();
        const QUrl url = mailURL(bugReportSubject(info), bugReportBody(info));
        QVERIFY(url.isValid());
        const QString link = url.toString(QUrl::FullyEncoded);
        // The literal is split in the middle of an escape: "%E2%80%" and "94" together are the
        // three UTF-8 bytes of the em dash.
        QVERIFY2(
            link.startsWith(QStringLiteral("mailto:feedback@nuvra.app?subject=Nuvra%20Bug%20Report%20%E2%80%"
                                           "94%20v1.4%20(27)&body=**What%20happened:**%0A%5BDescribe")),
            qPrintable(link));
        for (const QChar raw : {QLatin1Char(' '), QLatin1Char('\n'), QLatin1Char('['), QLatin1Char(']')})
            QVERIFY2(!link.contains(raw), qPrintable(link));
        // Reading the values back shows that the encoding loses nothing, line feeds and brackets
        // included.
        QCOMPARE(queryValue(url, QStringLiteral("subject")), bugReportSubject(info));
        QCOMPARE(queryValue(url, QStringLiteral("body")), bugReportBody(info));
    }

    // A raw "&" would end the body there and could add headers to the draft.
    void ampersandStaysInsideItsValue() {
        SystemInfo info = fixedInfo();
        info.hardwareModel = QStringLiteral("Q&A Box&cc=someone@example.com");
        const QUrl url = mailURL(feedbackSubject(info), feedbackBody(info));
        // Subject and body only. With the ampersands left raw, the hardware name would split the
        // query into four items: subject, body, "A Box" and cc.
        QCOMPARE(QUrlQuery(url).queryItems().size(), 2);
        QCOMPARE(queryValue(url, QStringLiteral("body")), feedbackBody(info));
        QVERIFY(url.toString(QUrl::FullyEncoded)
                    .contains(QStringLiteral("Q%26A%20Box%26cc=someone@example.com")));
    }

    void ollamaRunningLine_data() {
        QTest::addColumn<QString>("processName");
        QTest::addColumn<QString>("line");
        QTest::newRow("exact name") << "ollama"
                                    << "Ollama running: Yes";
        // The name has to match as a whole and in case. These two rows need a machine on which no
        // process named "ollama" is already running.
        QTest::newRow("longer name") << "ollama-server"
                                     << "Ollama running: No";
        QTest::newRow("other case") << "Ollama"
                                    << "Ollama running: No";
    }

    void ollamaRunningLine() {
        QFETCH(QString, processName);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(processName);
        // A copy of sleep under the wanted name gives a harmless process that shows up under that
        // name and lives long enough to be found.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
        QProcess process;
        process.start(program, {QStringLiteral("60")});
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        // Qualified because this slot has the same name and would hide the free function. The line
        // is read while the child is alive and compared only after it has been ended, since a
        // failed comparison leaves the function at once.
        const QString line = nuvra::ollamaRunningLine();
        process.kill();
        process.waitForFinished(10000);
        QTEST(line, "line");
    }

    void draftsReachTheMailHandler() {
        MailCatcher catcher;
        // The handler points to a local object, so it is removed again before any check that could
        // return early.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        sendFeedbackMail();
        sendBugReportMail();
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));

        QCOMPARE(catcher.urls.size(), 2);
        const QString version = QCoreApplication::applicationVersion();
        const QUrl feedback = catcher.urls.at(0);
        QCOMPARE(feedback.scheme(), QStringLiteral("mailto"));
        QCOMPARE(feedback.path(), feedbackAddress);
        QVERIFY(queryValue(feedback, QStringLiteral("subject"))
                    .startsWith(QStringLiteral("Nuvra Feedback \u2014 v") + version + QStringLiteral(" (")));
        const QStringList lines = queryValue(feedback, QStringLiteral("body")).split(QLatin1Char('\n'));
        // Two empty entries from the leading line feeds plus the six lines of the block, which
        // puts the heading at index 2.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.at(2), QStringLiteral("--- System Info (auto-generated) ---"));
        QVERIFY(lines.at(3).startsWith(QStringLiteral("App: Nuvra ") + version + QStringLiteral(" (")));
        QVERIFY(lines.at(4).startsWith(QStringLiteral("Linux: ")));
        // The real value differs from machine to machine, so only its presence after the label is
        // checked.
        QVERIFY(lines.at(4).size() > QStringLiteral("Linux: ").size());
        QVERIFY(lines.at(5).size() > QStringLiteral("Hardware: ").size());
        // Asks for at least 1GB without a leading zero, so a size that could not be read and came
        // out as 0 fails.
        QVERIFY(lines.at(6).contains(QRegularExpression(QStringLiteral("^Memory: [1-9][0-9]*GB$"))));
        // Either answer is right here, depending on what runs on the machine.
        QVERIFY(lines.at(7) == QStringLiteral("Ollama running: Yes") ||
                lines.at(7) == QStringLiteral("Ollama running: No"));

        const QUrl bugReport = catcher.urls.at(1);
        QVERIFY(queryValue(bugReport, QStringLiteral("subject"))
                    .startsWith(QStringLiteral("Nuvra Bug Report \u2014 v")));
        QVERIFY(
            queryValue(bugReport, QStringLiteral("body")).startsWith(QStringLiteral("**What happened:**\n")));
    }

    void versionAndBuild() {
        QCOMPARE(appVersionString(), QCoreApplication::applicationVersion());
        // The version belongs to the whole process, so it is put back for whatever reads it later.
        const QString saved = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QString());
        QCOMPARE(appVersionString(), QStringLiteral("?"));
        QCoreApplication::setApplicationVersion(saved);
        QVERIFY(!appBuildString().isEmpty());
        QVERIFY(!hardwareModel().isEmpty());
    }
};

NUVRA_TEST(FeedbackMailTest)
#include "FeedbackMailTest.moc"
