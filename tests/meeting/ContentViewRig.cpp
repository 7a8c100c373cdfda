#include "ContentViewRig.h"

#include "core/ConsentStore.h"
#include "core/KeychainHelper.h"
#include "engine/CrashRecovery.h"

#include <QMap>

namespace nuvra::test {

namespace {

// Keys in memory: nothing here reads one, and the keyring has tests of its own.
class MemoryKeychain final : public KeychainHelper {
public:
    Result<void> save(const QString& secret, const QString& account) override {
        if (secret.isEmpty())
            m_items.remove(account);
        else
            m_items.insert(account, secret);
        return {};
    }
    Result<QString> load(const QString& account) override { return m_items.value(account); }
    Result<void> remove(const QString& account) override {
        m_items.remove(account);
        return {};
    }

private:
    QMap<QString, QString> m_items;
};

} // namespace

ContentViewRig::ContentViewRig() {
    settings = std::make_unique<AppSettings>(scope.defaults(), std::make_shared<MemoryKeychain>());
    SessionManager::Environment environment;
    environment.defaults = scope.defaults();
    environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    environment.temporaryFolder = folder.path();
    sessionManager = std::make_unique<SessionManager>(std::move(environment));
}

ContentViewRig::~ContentViewRig() = default;

void ContentViewRig::giveConsent() {
    recordRecordingConsent(scope.defaults());
}

void ContentViewRig::completeOnboarding() {
    settings->setHasCompletedOnboarding(true);
}

void ContentViewRig::storeCrashCopy(const QByteArray& copy) {
    UserDefaults defaults = scope.defaults();
    defaults.set(CrashRecovery::wasRecordingKey, true);
    defaults.set(CrashRecovery::sessionKey, copy);
}

bool ContentViewRig::hasCrashCopy() const {
    return scope.defaults().contains(CrashRecovery::sessionKey);
}

std::unique_ptr<ContentView> ContentViewRig::makeView() {
    return std::make_unique<ContentView>(
        *sessionManager, *settings, notifications,
        [this](const QString& identifier) { openedWindows.append(identifier); }, scope.defaults());
}

MeetingSession interruptedMeeting() {
    MeetingSession session;
    session.title = QStringLiteral("Quarterly planning");
    session.startTime = Date::fromSecondsSinceReference(800000000);
    session.utterances.append(
        {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Let's begin."), 2.0});
    session.utterances.append(
        {QUuid::createUuid(), QStringLiteral("Speaker 2"), QStringLiteral("Budget first."), 95.5});
    return session;
}

} // namespace nuvra::test
