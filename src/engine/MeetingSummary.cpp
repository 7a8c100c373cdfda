#include "engine/MeetingSummary.h"

#include "core/AIProvider.h"
#include "core/AIProviderType.h"
#include "core/AppSettings.h"

namespace nuvra {

namespace {

const QString actionItemsHeading = QStringLiteral("## Action Items");
const QString summaryHeading = QStringLiteral("## Summary");

Error noProviderError() {
    return Error::message(QStringLiteral("No AI provider is available. Choose one in Settings."));
}

Error missingKeyError(AIProviderType chosen, const Error& standInError) {
    return Error::message(QStringLiteral("No API key configured for ") + displayName(chosen) +
                          QStringLiteral(". Add your key in Settings > AI. The Claude command-line tool "
                                         "could not answer in its place: ") +
                          standInError.description());
}

// A summary is a page or two. Far more than that is a provider gone wrong, and it would land whole
// in the meeting file, the crash copy and the review.
constexpr qsizetype longestSummaryBytes = 1024 * 1024;

} // namespace

QString MeetingSummary::prompt() {
    return QStringList{
        QStringLiteral("You are a meeting assistant. Given the transcript below, produce:"),
        QStringLiteral("1. A concise summary (3-5 bullet points)"),
        QStringLiteral("2. Action items (if any), each as \"- [ ] Who: What by When\""),
        QString(),
        QStringLiteral("Format your response exactly as:"),
        summaryHeading,
        QStringLiteral("- bullet point"),
        QString(),
        actionItemsHeading,
        QStringLiteral("- [ ] item"),
    }
        .join(u'\n');
}

void MeetingSummary::apply(const QString& reply, MeetingSession& session) {
    const QStringList parts = reply.split(actionItemsHeading, Qt::KeepEmptyParts, Qt::CaseSensitive);

    QString summary = parts.first();
    summary.remove(summaryHeading, Qt::CaseSensitive);
    session.summary = summary.trimmed();

    // Anything after a second heading is the model wandering off; only the first list counts.
    if (parts.size() < 2)
        return;
    for (const QString& line : parts.at(1).split(u'\n')) {
        const QString item = line.trimmed();
        if (!item.isEmpty())
            session.actionItems.append(item);
    }
}

std::shared_ptr<AIProvider> MeetingSummary::provider(AppSettings& settings) {
    if (auto provider = settings.makeAIProvider())
        return provider;
    // No key for the chosen web service: the command-line tool may still answer.
    if (const auto& factory = settings.aiProviderFactory())
        return factory(AIProviderRecipe{AIProviderType::claudeCLI, {}, {}});
    return nullptr;
}

QCoro::Task<Result<QString>> MeetingSummary::request(QPointer<AppSettings> settings, QString transcript) {
    // Whoever the settings name now writes the summary, not who wrote the live suggestions.
    std::shared_ptr<AIProvider> client = settings ? settings->makeAIProvider() : nullptr;
    // The web service the user chose, when the command-line tool stands in for its missing key.
    std::optional<AIProviderType> keyless;
    if (!client && settings) {
        client = provider(*settings);
        if (client)
            keyless = settings->aiProvider();
    }
    if (!client)
        co_return noProviderError();
    const QString model = settings->aiModel();
    // The provider is held here, so the reply may outlive whoever asked; the caller checks for that.
    auto request = client->sendMessage(prompt(), std::move(transcript), model);
    auto reply = co_await request;
    // The user chose a web service and never heard of the tool: the key they have to add comes
    // first, and what the tool said only after it.
    if (!reply && keyless)
        co_return missingKeyError(*keyless, reply.error());
    if (reply && reply->toUtf8().size() > longestSummaryBytes)
        co_return Error::message(QStringLiteral("The summary was longer than 1 MB, so it was not kept."));
    co_return reply;
}

} // namespace nuvra
