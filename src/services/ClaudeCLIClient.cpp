#include "services/ClaudeCLIClient.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace nuvra {

namespace {

QString homeExpanded(const QString& path) {
    return QDir::homePath() + path.mid(1);
}

// The text of a pipe, trimmed; output that is not UTF-8 counts as no output.
QString decodedTrimmed(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return {};
    return text.trimmed();
}

} // namespace

QString ClaudeCLIClient::CLIError::errorDescription() const {
    // Process texts are appended, never passed through arg(): they may contain "%1".
    switch (kind) {
    case Kind::processError:
        return QStringLiteral("Claude CLI process error: ") + message;
    case Kind::nonZeroExit:
        return QStringLiteral("Claude CLI exited with code ") + QString::number(code) + QStringLiteral(": ") +
               stderrText;
    case Kind::cliNotFound:
        return QStringLiteral("Claude CLI not found. Install it via Claude Code "
                              "(https://docs.anthropic.com/en/docs/claude-code).");
    case Kind::timeout:
        return QStringLiteral("Claude CLI request timed out after 60 seconds.");
    }
    Q_UNREACHABLE();
}

QStringList ClaudeCLIClient::searchFolders() {
    static const QStringList folders = {homeExpanded(QStringLiteral("~/.local/bin")),
                                        QStringLiteral("/usr/local/bin"),
                                        QStringLiteral("/opt/homebrew/bin")};
    return folders;
}

const QStringList& ClaudeCLIClient::candidatePaths() {
    static const QStringList paths = [] {
        QStringList list;
        for (const QString& folder : searchFolders())
            list.append(folder + QStringLiteral("/claude"));
        return list;
    }();
    return paths;
}

ClaudeCLIClient::ClaudeCLIClient(QStringList candidates)
    : m_candidates(std::move(candidates)) {}

std::optional<QString> ClaudeCLIClient::resolvedPath() const {
    QMutexLocker lock(&m_mutex);
    return m_resolvedPath;
}

Result<QString, ClaudeCLIClient::CLIError> ClaudeCLIClient::findCLI() {
    QMutexLocker lock(&m_mutex);
    if (m_resolvedPath)
        return *m_resolvedPath;
    for (const QString& candidate : m_candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            m_resolvedPath = candidate;
            return candidate;
        }
    }
    return CLIError::cliNotFound();
}

bool ClaudeCLIClient::passesThroughStandardInput(const QByteArray& utf8Message) {
    return utf8Message.size() > longestArgumentBytes;
}

QStringList ClaudeCLIClient::arguments(const QString& system, const QString& userMessage) {
    QStringList prompt = {QStringLiteral("-p")};
    if (!passesThroughStandardInput(userMessage.toUtf8()))
        prompt.append(userMessage);
    return prompt + QStringList{QStringLiteral("--system-prompt"), system,
                                QStringLiteral("--output-format"), QStringLiteral("text"),
                                QStringLiteral("--max-turns"),     QStringLiteral("1")};
}

QCoro::Task<Result<QString>> ClaudeCLIClient::sendMessage(QString system, QString userMessage,
                                                          QString model) {
    Q_UNUSED(model);
    co_return co_await sendMessage(std::move(system), std::move(userMessage),
                                   double(providerTimeout.count()));
}

QCoro::Task<Result<QString>> ClaudeCLIClient::sendMessage(QString system, QString userMessage,
                                                          double timeoutSeconds) {
    const auto found = findCLI();
    if (!found)
        co_return found.error();

    QProcess process;
    process.setProgram(found.value());
    process.setArguments(arguments(system, userMessage));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty PATH counts as none: appended as it is, its empty entry would make the child search
    // whatever folder it happens to run in.
    QString inheritedPath = environment.value(QStringLiteral("PATH"));
    if (inheritedPath.isEmpty())
        inheritedPath = QStringLiteral("/usr/bin:/bin");
    environment.insert(QStringLiteral("PATH"),
                       searchFolders().join(QLatin1Char(':')) + QLatin1Char(':') + inheritedPath);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const QByteArray messageBytes = userMessage.toUtf8();
    const bool viaStandardInput = passesThroughStandardInput(messageBytes);
    // Otherwise standard input stays the application's own, as for any tool it starts.
    process.setInputChannelMode(viaStandardInput ? QProcess::ManagedInputChannel
                                                 : QProcess::ForwardedInputChannel);

    // A polite request first; a child that ignores it is killed once the grace period is over.
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer grace;
    grace.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &process, [&process, &grace] {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        grace.start(terminationGrace);
    });
    QObject::connect(&grace, &QTimer::timeout, &process, [&process] {
        if (process.state() != QProcess::NotRunning)
            process.kill();
    });

    // Waiting for the state to leave Starting rather than for started(): a launch failure never
    // emits that one.
    QPromise<void> launched;
    QFuture<void> launchDone = launched.future();
    launched.start();
    QObject::connect(&process, &QProcess::stateChanged, &process, [&launched](QProcess::ProcessState state) {
        if (state != QProcess::Starting)
            launched.finish();
    });
    process.start(viaStandardInput ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (process.state() == QProcess::Starting)
        co_await launchDone;
    if (process.error() == QProcess::FailedToStart)
        co_return CLIError::processError(process.errorString());
    if (viaStandardInput) {
        // Written from the event loop while the child reads; the closed channel is its end of the
        // prompt. A child that ends without reading it all is answered by how it ended.
        process.write(messageBytes);
        process.closeWriteChannel();
    }
    // QTimer counts in int milliseconds; anything longer than that is as good as no limit.
    deadline.start(
        std::chrono::milliseconds(qint64(std::clamp(timeoutSeconds * 1000.0, 0.0, double(INT_MAX)))));
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(&process, &QProcess::finished);
    deadline.stop();
    grace.stop();

    const QString output = decodedTrimmed(process.readAllStandardOutput());
    const QString errorText = decodedTrimmed(process.readAllStandardError());
    if (process.exitStatus() == QProcess::CrashExit)
        co_return CLIError::timeout();
    if (process.exitCode() != 0)
        co_return CLIError::nonZeroExit(process.exitCode(), errorText);
    if (!output.isEmpty())
        co_return output;
    co_return CLIError::processError(QStringLiteral("Claude CLI returned empty output. stderr: ") +
                                     errorText);
}

} // namespace nuvra
