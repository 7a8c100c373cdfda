// A recording process for the crash-recovery test, which kills it.
//
//   crash_recovery_probe autosave SETTINGS_FILE INTERVAL_MS
//     Auto-saves a meeting that gains an utterance every 30 ms until it holds 12, then stays as it is.
//     After every save it prints "saved <base64 of the session's JSON record>" and runs until killed.
//   crash_recovery_probe recover SETTINGS_FILE
//     Prints "has 1" or "has 0", then "session <base64>" for the recovered session or "none".
//   crash_recovery_probe write FOLDER
//     Writes the meeting file of a fixed meeting into FOLDER and prints "wrote <path>" or "failed <why>".
#include "core/UserDefaults.h"
#include "engine/CrashRecovery.h"
#include "engine/TranscriptLogger.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <chrono>

using namespace nuvra;

namespace {

constexpr int finalUtteranceCount = 12;

void print(const QString& line) {
    QTextStream out(stdout);
    out << line << Qt::endl;
}

int autoSave(const QString& settingsFile, int intervalMs) {
    MeetingSession session;
    session.title = QStringLiteral("Interrupted standup");
    session.startTime = Date::now();
    session.speakerNames.insert(QStringLiteral("You"), QStringLiteral("Anna"));
    session.tags = {QStringLiteral("standup")};

    QTimer speech;
    speech.setInterval(30);
    QObject::connect(&speech, &QTimer::timeout, [&] {
        const int n = int(session.utterances.size());
        session.upsertUtterance({QUuid::createUuid(),
                                 n % 2 ? QStringLiteral("Speaker 2") : QStringLiteral("You"),
                                 QStringLiteral("Point %1 of the standup.").arg(n + 1), 0.5 + n});
        if (session.utterances.size() >= finalUtteranceCount)
            speech.stop();
    });
    speech.start();

    CrashRecovery recovery{UserDefaults(settingsFile), std::chrono::milliseconds(intervalMs)};
    MeetingSession lastSnapshot;
    QObject::connect(&recovery, &CrashRecovery::sessionSaved, [&] {
        print(QStringLiteral("saved ") + QString::fromLatin1(lastSnapshot.encode().toBase64()));
    });
    recovery.startAutoSave([&] { return lastSnapshot = session; });
    return QCoreApplication::exec();
}

int recover(const QString& settingsFile) {
    CrashRecovery recovery{UserDefaults(settingsFile)};
    print(recovery.hasRecoverableSession() ? QStringLiteral("has 1") : QStringLiteral("has 0"));
    const std::optional<MeetingSession> session = recovery.recoverSession();
    print(session ? QStringLiteral("session ") + QString::fromLatin1(session->encode().toBase64())
                  : QStringLiteral("none"));
    return 0;
}

int write(const QString& folder) {
    MeetingSession session;
    session.title = QStringLiteral("Interrupted standup");
    session.startTime = Date::fromDateTime(QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9)));
    session.endTime = session.startTime->addingSeconds(30 * 60);
    session.upsertUtterance({QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Point one."), 1.5});
    TranscriptLogger logger{QUrl::fromLocalFile(folder)};
    std::optional<Result<QUrl>> written;
    const auto writing = [&]() -> QCoro::Task<> {
        auto finalizing = logger.finalize(session);
        written.emplace(co_await finalizing);
    };
    QCoro::waitFor(writing());
    print(*written ? QStringLiteral("wrote ") + (*written)->toLocalFile()
                   : QStringLiteral("failed ") + written->error().description());
    return *written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("autosave"))
        return autoSave(args[1], args[2].toInt());
    if (args.size() == 2 && args[0] == QLatin1String("recover"))
        return recover(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("write"))
        return write(args[1]);
    QTextStream(stderr) << "usage: crash_recovery_probe autosave SETTINGS_FILE INTERVAL_MS | recover "
                           "SETTINGS_FILE | write FOLDER\n";
    return 2;
}
