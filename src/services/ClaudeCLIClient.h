#pragma once

#include "core/AIProvider.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace nuvra {

// The provider that runs the locally installed `claude` tool, once per request, and returns what
// it prints. It needs no key: the tool uses the user's own sign-in.
//
// The tool is looked for only at fixed places (see candidatePaths()), never through the search
// path or a shell, and the first one found is kept for the life of the client. The child gets the
// application's environment with those places put in front of PATH, so a tool installed there
// finds its own helpers even when the desktop started the application with a bare PATH.
//
// A message too long for one argument is written to the child's standard input, which it reads
// to its end as the prompt; a shorter one is passed after "-p" and the child's standard input stays
// the application's own.
//
// The child's output is read while it runs, so a long answer cannot stall it on a full pipe. When
// it outlives its time-out it is asked to terminate, and killed if it is still there after a short
// grace period, so every request ends. Requests on one client may overlap; each has its own child.
class ClaudeCLIClient final : public AIProvider {
public:
    struct CLIError {
        enum class Kind { processError, nonZeroExit, cliNotFound, timeout };
        Kind kind = Kind::processError;
        QString message;    // processError
        qint32 code = 0;    // nonZeroExit
        QString stderrText; // nonZeroExit

        static CLIError processError(QString message) {
            return {Kind::processError, std::move(message), 0, {}};
        }
        static CLIError nonZeroExit(qint32 code, QString stderrText) {
            return {Kind::nonZeroExit, {}, code, std::move(stderrText)};
        }
        static CLIError cliNotFound() { return {Kind::cliNotFound, {}, 0, {}}; }
        static CLIError timeout() { return {Kind::timeout, {}, 0, {}}; }

        QString errorDescription() const;
        friend bool operator==(const CLIError&, const CLIError&) = default;
    };

    static constexpr std::chrono::seconds providerTimeout{60};
    static constexpr std::chrono::seconds terminationGrace{3};

    // "~/.local/bin/claude" (home expanded once, at the first use in the process),
    // "/usr/local/bin/claude", "/opt/homebrew/bin/claude".
    static const QStringList& candidatePaths();
    // The folders put in front of the child's PATH, in the same order.
    static QStringList searchFolders();

    explicit ClaudeCLIClient(QStringList candidates = candidatePaths());

    // The path of the tool: the one found before, or the first executable candidate.
    Result<QString, CLIError> findCLI();
    std::optional<QString> resolvedPath() const;

    QCoro::Task<Result<QString>> sendMessage(QString system, QString userMessage, double timeoutSeconds);
    // The model is not passed on: the tool answers with its own.
    QCoro::Task<Result<QString>> sendMessage(QString system, QString userMessage, QString model) override;

    // Linux refuses a single argument longer than 32 pages (the terminating zero included), so a
    // message longer than this goes to the tool's standard input instead.
    static constexpr qsizetype longestArgumentBytes = 32 * 4096 - 1;
    static bool passesThroughStandardInput(const QByteArray& utf8Message);

    // The arguments of one request, in order. A message given through standard input is left out
    // of them: "-p" with no text after it makes the tool read its prompt from there.
    static QStringList arguments(const QString& system, const QString& userMessage);

private:
    QStringList m_candidates;
    mutable QMutex m_mutex;
    std::optional<QString> m_resolvedPath;
};

} // namespace nuvra
