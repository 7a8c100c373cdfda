/*
 * Takes a question about the current session to the AI provider and writes the reply back as a
 * chat message. ask() lists the session's id in m_waiting and starts the answer() coroutine, which
 * calls finishQuestion() on every path where the chat still exists. Whether an answer is pending
 * is worked out by looking up the manager's current session in that list, so it can change when a
 * question ends and also when the session is replaced.
 */
#include "engine/LiveChat.h"

#include "core/AIProvider.h"
#include "core/AppSettings.h"
#include "core/Utterance.h"
#include "engine/EngineLog.h"
#include "engine/SessionEdit.h"
#include "engine/SessionManager.h"

#include <QStringList>

namespace nuvra {

const ComponentLog console = engineLog("LiveChat");

LiveChat::LiveChat(SessionManager& manager)
    : m_manager(manager) {
    // A question still waiting belongs to the meeting that asked; the next meeting starts free.
    connect(&m_manager, &SessionManager::sessionReplaced, this, &LiveChat::announceIfChanged);
}

bool LiveChat::isAnswering() const {
    return m_waiting.contains(m_manager.session().id);
}

bool LiveChat::ask(AppSettings& settings, const QString& text) {
    const QString question = trimmedQuestion(text);
    if (question.isEmpty() || isAnswering())
        return false;
    const QUuid sessionId = m_manager.session().id;
    // Listed before answer() starts, because with no provider configured the coroutine finishes
    // within this call and finishQuestion() must find the id to remove.
    m_waiting.append(sessionId);
    announceIfChanged();
    answer(QPointer<LiveChat>(this), QPointer<AppSettings>(&settings), sessionId, question);
    return true;
}

// Static with guarded pointers, since the chat may be destroyed while the reply is awaited; it is
// checked again after the co_await, before any member is used.
QCoro::Task<> LiveChat::answer(QPointer<LiveChat> chat, QPointer<AppSettings> settings, QUuid sessionId,
                               QString question) {
    if (!chat)
        co_return;
    if (!settings) {
        chat->finishQuestion(sessionId);
        co_return;
    }
    // Built for this question from the settings of this moment, and kept here until its call ends.
    std::unique_ptr<AIProvider> provider = settings->makeAIProvider();
    if (!provider) {
        chat->store(sessionId, question, noProviderAnswer);
        chat->finishQuestion(sessionId);
        co_return;
    }
    const QString message = userMessage(chat->m_manager.session().utterances, question);
    const QString model = settings->aiModel();
    auto sending = provider->sendMessage(systemPrompt, message, model);
    const Result<QString> reply = co_await sending;
    if (!chat)
        co_return;
    chat->store(sessionId, question,
                reply ? reply.value() : QStringLiteral("Error: ") + reply.error().description());
    chat->finishQuestion(sessionId);
}

void LiveChat::store(const QUuid& sessionId, const QString& question, const QString& answer) {
    if (m_manager.session().id != sessionId) {
        console.info() << "a live-chat answer came after its meeting was replaced; dropped";
        return;
    }
    MeetingSession::ChatMessage message;
    message.id = QUuid::createUuid();
    message.question = question;
    message.answer = answer;
    message.timestamp = Date::now();
    m_manager.editSession(sessionId, SessionEdits::AppendChatMessage{message});
}

// Removing by id lets a late reply for a replaced session clear its own entry without touching the
// current session's question.
void LiveChat::finishQuestion(const QUuid& sessionId) {
    m_waiting.removeOne(sessionId);
    announceIfChanged();
}

// Compares with the last announced value, so replacing one idle session with another emits
// nothing.
void LiveChat::announceIfChanged() {
    const bool answering = isAnswering();
    if (answering == m_wasAnswering)
        return;
    m_wasAnswering = answering;
    Q_EMIT isAnsweringChanged();
}

QString LiveChat::trimmedQuestion(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    // Two spaces, "why?" and one space give start 2 and end 6, so four characters remain; blanks
    // alone leave start equal to end and yield an empty string.
    return text.mid(start, end - start);
}

QString LiveChat::userMessage(const QList<Utterance>& utterances, const QString& question) {
    QStringList lines;
    lines.reserve(utterances.size());
    // Raw labels, never the display names: the provider reads the transcript as it was recognised.
    for (const Utterance& utterance : utterances)
        lines.append(utterance.speaker + QStringLiteral(": ") + utterance.text);
    return QStringLiteral("Meeting transcript so far:\n---\n") + lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n---\n\nMy question: ") + question;
}

} // namespace nuvra
