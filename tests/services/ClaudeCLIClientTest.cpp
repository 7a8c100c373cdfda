// The command-line client against fake `claude` tools: small shell scripts written where the
// client looks for the tool, under a temporary home.
#include "Await.h"
#include "TemporaryHome.h"
#include "TestRunner.h"
#include "Valgrind.h"

#include "services/ClaudeCLIClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using CLIError = ClaudeCLIClient::CLIError;

namespace {

// Creates missing parent folders and replaces an earlier script at the same path, which lets each
// test install its own tool. The result is false when the file cannot be opened or made
// executable.
bool writeScript(const QString& path, const QByteArray& body, bool executable = true) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(body);
    // Linux refuses to execute a file that is still open for writing, so it has to be closed
    // before a client runs it.
    file.close();
    // A newly created file has no execute permission, so returning here leaves a script that
    // exists but cannot be run.
    if (!executable)
        return true;
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that cannot be opened reads as empty text, so a record the script did not write shows up
// as a failed comparison in the caller.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Most tests follow the same order: write a script to m_tool, send a message, wait for the reply,
// then read back the files in which the script recorded what it was given. They share m_tool, so a
// test has to write its script before sending and cannot count on the one left by the test before.
class ClaudeCLIClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // One home for the whole run: the client builds its list of places once per process.
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_tool = m_home->filePath(QStringLiteral(".local/bin/claude"));
        // The place under the temporary home comes first, so the fake tool is found ahead of any
        // real one installed in the other two folders.
        QCOMPARE(ClaudeCLIClient::candidatePaths(),
                 (QStringList{m_tool, QStringLiteral("/usr/local/bin/claude"),
                              QStringLiteral("/opt/homebrew/bin/claude")}));
    }

    void cleanupTestCase() { m_home.reset(); }

    void runsTheToolWithTheRequestAndAWiderSearchPath() {
        const QString record = m_home->filePath(QStringLiteral("call.txt"));
        // The script writes each argument followed by a line "--", which keeps the boundaries
        // visible even when an argument has several lines. The search path goes to a second file,
        // the record's name plus ".path". The line break that echo adds after "answer" must not
        // reach the reply.
        QVERIFY(writeScript(m_tool, "#!/bin/sh\n"
                                    "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" +
                                        record.toUtf8() +
                                        "'\n"
                                        "printf '%s' \"$PATH\" > '" +
                                        record.toUtf8() + ".path'\necho answer\n"));
        // The client puts its three folders in front of this value. The comparison below needs it
        // to be non-empty, since an empty PATH is replaced by the standard folders.
        const QByteArray inheritedPath = qgetenv("PATH");

        ClaudeCLIClient client;
        // In this overload the third argument is a model name; the other tests call the one that
        // takes a time-out in seconds.
        AIProvider& provider = client;
        // A shell would change the quotes, $HOME and the backticks, so the message arrives intact
        // only if it is not passed through one.
        const QString message = QStringLiteral("What's \"next\"?\nIt's $HOME; `date`");
        const auto reply = awaitTask(provider.sendMessage(QStringLiteral("Be terse."), message,
                                                          QStringLiteral("claude-sonnet-4-20250514")));
        QCOMPARE(reply.valueOr(QStringLiteral("<error>")), QStringLiteral("answer"));
        QCOMPARE(client.resolvedPath(), std::optional(m_tool));

        // Each argument arrives whole and unquoted; the model is not among them.
        const QStringList expected = {QStringLiteral("-p"),
                                      message,
                                      QStringLiteral("--system-prompt"),
                                      QStringLiteral("Be terse."),
                                      QStringLiteral("--output-format"),
                                      QStringLiteral("text"),
                                      QStringLiteral("--max-turns"),
                                      QStringLiteral("1")};
        // Joining leaves out the separator after the last argument, so it is added once more:
        // arguments a and b give "a\n--\nb\n--\n".
        QCOMPARE(readText(record), expected.join(QStringLiteral("\n--\n")) + QStringLiteral("\n--\n"));
        QCOMPARE(readText(record + QStringLiteral(".path")),
                 m_home->filePath(QStringLiteral(".local/bin")) +
                     QStringLiteral(":/usr/local/bin:/opt/homebrew/bin:") +
                     QString::fromLocal8Bit(inheritedPath));
    }

    // The first two rows sit on either side of the limit: exactly longestArgumentBytes still
    // travels as an argument, and one byte more does not.
    void aMessageTooLongForOneArgumentGoesThroughStandardInput_data() {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("viaStandardInput");
        QTest::newRow("longest argument") << ClaudeCLIClient::longestArgumentBytes << false;
        QTest::newRow("one byte more") << ClaudeCLIClient::longestArgumentBytes + 1 << true;
        QTest::newRow("300 KiB") << qsizetype(300 * 1024) << true;
        QTest::newRow("2 MiB") << qsizetype(2 * 1024 * 1024) << true;
    }

    void aMessageTooLongForOneArgumentGoesThroughStandardInput() {
        QFETCH(qsizetype, bytes);
        QFETCH(bool, viaStandardInput);
        const QString record = m_home->filePath(QStringLiteral("long.txt"));
        const QString input = record + QStringLiteral(".in");
        // A file left by another row would make the existence check below wrong for the row that
        // expects no standard input.
        QFile::remove(input);
        // Like the real tool, this one reads its prompt from standard input when "-p" has no text
        // after it; it must not read a standard input that is not meant for it.
        QVERIFY(writeScript(m_tool, "#!/bin/sh\n"
                                    "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" +
                                        record.toUtf8() +
                                        "'\n"
                                        "if [ \"$2\" = --system-prompt ]; then cat > '" +
                                        input.toUtf8() + "'; fi\necho read\n"));

        // Lines, quotes, shell words and characters of several bytes, cut to the exact size.
        const QByteArray unit = "Zoë said \"$HOME\" and `date` \xe2\x80\x94 then left.\n";
        // Only whole units are repeated, so no character of several bytes is cut and the
        // conversion to QString and back keeps the size. The unit has 44 bytes: for 300 KiB
        // (307200 bytes) it is repeated 6981 times, giving 307164, and 36 times 'x' fills the
        // rest.
        QByteArray bytesOfMessage = unit.repeated(bytes / unit.size());
        bytesOfMessage.append(QByteArray(bytes - bytesOfMessage.size(), 'x'));
        const QString message = QString::fromUtf8(bytesOfMessage);

        ClaudeCLIClient client;
        const auto reply = awaitTask(client.sendMessage(QStringLiteral("Be terse."), message, 30.0));
        // On failure the error's description takes the place of the reply, so the test output says
        // what went wrong.
        QCOMPARE(reply.valueOr(reply ? QString() : reply.error().description()), QStringLiteral("read"));

        QStringList expected = {QStringLiteral("-p"),        QStringLiteral("--system-prompt"),
                                QStringLiteral("Be terse."), QStringLiteral("--output-format"),
                                QStringLiteral("text"),      QStringLiteral("--max-turns"),
                                QStringLiteral("1")};
        // Index 1 is directly after "-p", where the tool expects its prompt.
        if (!viaStandardInput)
            expected.insert(1, message);
        const QString arguments = readText(record);
        QVERIFY(arguments == expected.join(QStringLiteral("\n--\n")) + QStringLiteral("\n--\n"));
        // The script creates this file only when it runs cat, so its existence tells which way the
        // message took.
        QCOMPARE(QFile::exists(input), viaStandardInput);
        if (viaStandardInput) {
            QFile file(input);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray received = file.readAll();
            // The sizes are compared first because a cut-off message then shows as two numbers;
            // the check of the bytes only says yes or no.
            QCOMPARE(received.size(), bytesOfMessage.size());
            QVERIFY(received == bytesOfMessage);
        }
    }

    // A PATH that is unset and one that is set but empty must give the same result.
    void withoutAPathTheChildGetsTheStandardFolders_data() {
        QTest::addColumn<bool>("unset");
        QTest::newRow("no PATH") << true;
        QTest::newRow("empty PATH") << false;
    }

    void withoutAPathTheChildGetsTheStandardFolders() {
        QFETCH(bool, unset);
        const QString record = m_home->filePath(QStringLiteral("path.txt"));
        // Builtins only: there is no search path to find anything else by.
        QVERIFY(
            writeScript(m_tool, "#!/bin/sh\nprintf '%s' \"$PATH\" > '" + record.toUtf8() + "'\necho ok\n"));
        const QByteArray saved = qgetenv("PATH");
        if (unset)
            qunsetenv("PATH");
        else
            qputenv("PATH", QByteArray());
        ClaudeCLIClient client;
        const auto reply = awaitTask(client.sendMessage(QStringLiteral("s"), QStringLiteral("u"), 30.0));
        // Restored before the first check: a failing QCOMPARE returns from the function at once
        // and would leave the following tests with the changed PATH.
        qputenv("PATH", saved);
        QCOMPARE(reply.valueOr(QStringLiteral("<error>")), QStringLiteral("ok"));
        // The standard folders stand where the inherited value would be. There is no empty entry
        // at the end, which a shell would take as the current folder.
        QCOMPARE(readText(record), m_home->filePath(QStringLiteral(".local/bin")) +
                                       QStringLiteral(":/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin"));
    }

    // The expected column holds the reply text for a success and the error's description for a
    // failure. Kind is -1 in successful rows, where it is not read.
    void mapsHowTheToolEnded_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<double>("timeoutSeconds");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("kind");

        // Takes both the expected text and the kind from the same CLIError, so a row names its
        // error only once.
        const auto error = [](const char* name, QByteArray script, CLIError e, double timeout = 30.0) {
            QTest::newRow(name) << script << timeout << false << e.errorDescription() << int(e.kind);
        };
        // Blanks and line breaks around the output are removed: "  hello \n" becomes "hello".
        QTest::newRow("word between blanks") << QByteArray("#!/bin/sh\nprintf '  hello \\n'\n") << 30.0
                                             << true << QStringLiteral("hello") << -1;
        // A reply far larger than a pipe holds: the tool must not stall until the time-out.
        QTest::newRow("several megabytes")
            << QByteArray("#!/bin/sh\nhead -c 6000000 /dev/zero | tr '\\0' 'a'\necho ' tail'\n") << 60.0
            << true << QString(6000000, QLatin1Char('a')) + QStringLiteral(" tail") << -1;
        error("non-zero exit", "#!/bin/sh\necho 'unknown option --x' >&2\nexit 2\n",
              CLIError::nonZeroExit(2, QStringLiteral("unknown option --x")));
        // The script exits with 0, but its output is empty once trimmed, which counts as an error.
        // The text from standard error is trimmed too before it joins the message.
        error(
            "blank output", "#!/bin/sh\nprintf '\\n  \\n'\necho '  rate limited ' >&2\n",
            CLIError::processError(QStringLiteral("Claude CLI returned empty output. stderr: rate limited")));
        // These two bytes are not valid UTF-8 and are treated like no output at all. Nothing was
        // written to standard error, so the message ends right after "stderr: ".
        error("output that is not UTF-8", "#!/bin/sh\nprintf '\\377\\376'\n",
              CLIError::processError(QStringLiteral("Claude CLI returned empty output. stderr: ")));
        // Death by a signal is reported as a time-out, even though the script ends long before its
        // 30 seconds are over.
        error("ended by a signal", "#!/bin/sh\nkill -SEGV $$\n", CLIError::timeout());
        // exec replaces the shell with sleep, so the process the client started is the sleeping
        // one and no child outlives it.
        error("runs past its time-out", "#!/bin/sh\nexec sleep 30\n", CLIError::timeout(), 0.5);
        // Without the kill after the grace period this request would never end.
        error("ignores the termination request", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 0.1; done\n",
              CLIError::timeout(), 1.5);
    }

    void mapsHowTheToolEnded() {
        QFETCH(QByteArray, script);
        QFETCH(double, timeoutSeconds);
        QFETCH(bool, succeeds);
        QFETCH(QString, expected);
        QFETCH(int, kind);
        QVERIFY(writeScript(m_tool, script));

        ClaudeCLIClient client;
        const auto reply =
            awaitTask(client.sendMessage(QStringLiteral("s"), QStringLiteral("u"), timeoutSeconds));
        QCOMPARE(reply.hasValue(), succeeds);
        // In the row of several megabytes both sizes must be 6000005: six million letters plus "
        // tail". The return is needed because the checks below read the error, which a successful
        // reply does not have.
        if (succeeds) {
            QCOMPARE(reply.value().size(), expected.size());
            QVERIFY(reply.value() == expected);
            return;
        }
        QCOMPARE(reply.error().description(), expected);
        // The provider interface returns a general error, so the concrete type has to be recovered
        // and the pointer checked before its kind is read.
        const auto* error = reply.error().as<CLIError>();
        QVERIFY(error);
        QCOMPARE(int(error->kind), kind);
    }

    // The tool exists and is executable, so the search succeeds, but its interpreter is missing
    // and the start fails. That has to be told apart from a tool that was not found.
    void aToolThatCannotStartIsAProcessError() {
        if (runningOnValgrind())
            QSKIP("Under Valgrind a child whose exec fails exits with 1 instead of failing to start.");
        QVERIFY(writeScript(m_tool, "#!/nonexistent/interpreter\n"));
        ClaudeCLIClient client;
        const auto reply = awaitTask(client.sendMessage(QStringLiteral("s"), QStringLiteral("u"), 30.0));
        QVERIFY(!reply);
        const auto* error = reply.error().as<CLIError>();
        QVERIFY(error);
        QCOMPARE(error->kind, CLIError::Kind::processError);
        // Only the prefix is fixed; the reason after it is shown when the check fails.
        QVERIFY2(reply.error().description().startsWith(QStringLiteral("Claude CLI process error: ")),
                 qPrintable(reply.error().description()));
    }

    // The clients here get their own lists of places, so the tool under the shared home plays no
    // part. Of the first three, one is missing, one cannot be executed and only the last can be
    // used.
    void looksOnlyAtItsPlacesAndRemembersTheOneFound() {
        QTemporaryDir places;
        QVERIFY(places.isValid());
        const QString missing = places.filePath(QStringLiteral("a/claude"));
        const QString notExecutable = places.filePath(QStringLiteral("b/claude"));
        const QString third = places.filePath(QStringLiteral("c/claude"));
        QVERIFY(writeScript(notExecutable, "#!/bin/sh\necho wrong\n", false));
        QVERIFY(writeScript(third, "#!/bin/sh\necho third\n"));

        ClaudeCLIClient client({missing, notExecutable, third});
        QCOMPARE(awaitTask(client.sendMessage(QStringLiteral("s"), QStringLiteral("u"), 30.0)).valueOr({}),
                 QStringLiteral("third"));
        // The place found is kept: an earlier place filled later is not looked at again.
        QVERIFY(writeScript(missing, "#!/bin/sh\necho first\n"));
        QCOMPARE(awaitTask(client.sendMessage(QStringLiteral("s"), QStringLiteral("u"), 30.0)).valueOr({}),
                 QStringLiteral("third"));
        // A new client searches afresh and finds the script just written to the first place, so
        // the remembered path belongs to one client and not to the whole process.
        QCOMPARE(ClaudeCLIClient({missing, third}).findCLI().valueOr({}), missing);

        // One place is missing and the other holds a file without execute permission; both count
        // as not found.
        ClaudeCLIClient nowhere({places.filePath(QStringLiteral("none/claude")), notExecutable});
        const auto reply = awaitTask(nowhere.sendMessage(QStringLiteral("s"), QStringLiteral("u"), 30.0));
        QVERIFY(!reply);
        QCOMPARE(reply.error().description(),
                 QStringLiteral("Claude CLI not found. Install it via Claude Code "
                                "(https://docs.anthropic.com/en/docs/claude-code)."));
    }

private:
    // Set in initTestCase and kept until cleanupTestCase, because m_tool and the record files lie
    // under this home.
    std::unique_ptr<TemporaryHome> m_home;
    QString m_tool;
};

NUVRA_TEST(ClaudeCLIClientTest)
#include "ClaudeCLIClientTest.moc"
