#pragma once

#include "core/MeetingSession.h"
#include "core/Result.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>

namespace nuvra {

class AIProvider;
class AppSettings;

// The one request for a finished meeting's summary and action items, shared by the stop of a
// recording and the transcription of a dropped audio file: the fixed prompt, and the reading of the
// provider's plain-text reply into the session.
class MeetingSummary {
public:
    // The system prompt: ten lines joined by line feeds, none after the last.
    static QString prompt();

    // Reads the reply into `session`: the text before the first "## Action Items" (exact case), less
    // every "## Summary" and trimmed, becomes the summary (empty, not absent, for a blank reply); the
    // non-blank lines between the first and a second "## Action Items" are appended to the action
    // items, trimmed, each as the model wrote it (markers included).
    static void apply(const QString& reply, MeetingSession& session);

    // The provider the settings name now for a recording's suggestions and summaries; without a key
    // for the chosen web service, the command-line tool, which may still answer. Null for none.
    static std::shared_ptr<AIProvider> provider(AppSettings& settings);
    // The summary and action items of a finished transcript, asked of that provider; a recording's
    // stop, an imported file and a recovered meeting share it.
    static QCoro::Task<Result<QString>> request(QPointer<AppSettings> settings, QString transcript);
};

} // namespace nuvra
