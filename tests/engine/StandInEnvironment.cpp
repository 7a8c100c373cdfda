/*
 * Puts together a SessionManager::Environment from test doubles and hands it back by value. The
 * parts are set up once here, except the recognizer, which a stored lambda makes later, whenever
 * the factory is called.
 */
#include "StandInEnvironment.h"

#include "RecordingTestKit.h"

#include "engine/NotificationService.h"

namespace nuvra::test {

SessionManager::Environment
standInEnvironment(std::shared_ptr<FakeAudioSystem> audio, const UserDefaults& defaults,
                   const QTemporaryDir& folder,
                   std::function<void(const std::shared_ptr<ScriptedRecognitionEngine>&)> madeRecognizer) {
    SessionManager::Environment environment;
    environment.audioSystem = std::move(audio);
    environment.recognitionEngineFactory =
        [madeRecognizer = std::move(madeRecognizer)](
            const QString&) -> Result<std::shared_ptr<RecognitionEngine>, SpeechRecognizerError> {
        auto engine = std::make_shared<ScriptedRecognitionEngine>();
        // The callback defaults to an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (madeRecognizer)
            madeRecognizer(engine);
        return std::shared_ptr<RecognitionEngine>(std::move(engine));
    };
    environment.permissions = std::make_shared<StubPermissions>();
    environment.soundPlayer = std::make_shared<RecordingSoundPlayer>();
    environment.notifications = std::make_shared<NotificationService>(
        std::make_unique<RecordingNotifier>(std::make_shared<QList<NotificationContent>>()));
    environment.defaults = defaults;
    // Only path strings go into the environment, and QTemporaryDir deletes its folder when
    // destroyed, so `folder` must outlive whatever uses these paths.
    environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    environment.temporaryFolder = folder.path();
    environment.recognitionSettleDelay = std::chrono::milliseconds(10);
    environment.recognitionRetryDelay = std::chrono::milliseconds(20);
    return environment;
}

} // namespace nuvra::test
