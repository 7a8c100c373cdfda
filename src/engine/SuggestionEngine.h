#pragma once

#include "core/AIProvider.h"
#include "core/MeetingTemplate.h"
#include "core/Result.h"
#include "core/Suggestion.h"
#include "engine/SerialQueue.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <memory>

namespace nuvra {

class ContextEngine;

// Turns the state of a running meeting into one request to the AI provider and its reply into
// suggestions. One engine serves one recording: the provider, the model and the vault's context
// engine are fixed when the recording starts, while the verbosity, template and user context come with
// each request, so a change to them takes effect at the next one.
//
// Calls are served one at a time in the order they came: a request that arrives while another is
// waiting for the provider waits its turn. The engine may be dropped while requests run or wait, as when
// a recording stops: they end as they would have, on what they hold of it.
//
// The reply the system prompt asks for is one JSON object:
//   {"suggestions": [{"category": "question" | "fact" | "connection", "text": string,
//                     "confidence": number in 0...1, "trigger_context": string or null}]}
// Other members are ignored. parseSuggestions cuts the object out of whatever prose or code fence
// surrounds it, reads it strictly and, when that fails, loosely item by item; it never fails, the
// worst outcome is an empty list.
class SuggestionEngine : public QObject {
    Q_OBJECT

public:
    // contextEngine is null when no vault folder is set; the prompt then has no notes section.
    SuggestionEngine(std::shared_ptr<AIProvider> provider, QString modelID,
                     std::shared_ptr<ContextEngine> contextEngine = {}, QObject* parent = nullptr);
    ~SuggestionEngine() override;

    const QString& modelID() const { return m_modelID; }

    // New suggestions for the meeting so far, or the provider's error unchanged. A transcript that is
    // empty once white space is trimmed sends nothing and gives an empty list; an unusable reply gives
    // an empty list as well.
    QCoro::Task<Result<QList<Suggestion>>>
    generateSuggestions(QString transcript, QList<Suggestion> existingSuggestions, QString calendarContext,
                        QString verbosityLine, MeetingTemplate meetingTemplate, QString userContext);

    // The line on suggestion length for the suggestionVerbosity setting: 0 terse, 2 detailed, any
    // other value concise.
    static QString verbosityLine(qint64 suggestionVerbosity);

    static QString buildSystemPrompt(const QString& verbosityLine, MeetingTemplate meetingTemplate);
    // Sections whose text is empty are left out; existingSuggestions are listed whole, archived ones
    // too, so the model does not offer them again.
    static QString buildUserPrompt(const QString& transcript, const QString& vaultContext,
                                   const QList<Suggestion>& existingSuggestions,
                                   const QString& calendarContext, const QString& userContext);

    // The suggestions of a provider's reply; never fails.
    static QList<Suggestion> parseSuggestions(QStringView reply);
    // The loose reading of the extracted JSON object: every item that reads as a suggestion on its
    // own, or nothing when the object itself is not of the reply's shape.
    static QList<Suggestion> parseSuggestionsLoose(QByteArrayView json);

private:
    std::shared_ptr<AIProvider> m_provider;
    QString m_modelID;
    std::shared_ptr<ContextEngine> m_contextEngine;
    std::shared_ptr<SerialQueue> m_queue;
};

} // namespace nuvra
