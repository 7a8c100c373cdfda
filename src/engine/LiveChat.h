#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

namespace nuvra {

class AppSettings;
class SessionManager;
struct Utterance;

// The live chat of a recording: the user's question about the meeting so far goes to the provider
// the settings name at that moment, and its answer (or why there is none) is stored in the meeting
// that asked, as one edit of that session. An answer that arrives after its meeting was replaced is
// dropped, so it never lands in another one. One question of a meeting waits at a time. The session
// manager owns it; the windows show its state and hand it the question. Main thread.
class LiveChat : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAnswering READ isAnswering NOTIFY isAnsweringChanged)

public:
    static inline const QString systemPrompt = QStringLiteral(
        "You are a helpful meeting assistant. The user is currently in a live meeting. Answer their "
        "question based on the meeting transcript provided. Be concise and direct.");
    static inline const QString noProviderAnswer =
        QStringLiteral("No AI provider configured. Set one in Settings > AI.");

    explicit LiveChat(SessionManager& manager);

    // Asks the question, trimmed, about the current meeting. Refused (false) for a question of
    // spaces and tabs alone, and while a question of this meeting still waits for its answer.
    bool ask(AppSettings& settings, const QString& question);
    // Whether a question of the current meeting waits for its answer.
    bool isAnswering() const;

    // The user message of a question: the transcript by raw speaker labels, then the question.
    static QString userMessage(const QList<Utterance>& utterances, const QString& question);
    // Spaces and tabs off both ends; line breaks stay.
    static QString trimmedQuestion(const QString& text);

Q_SIGNALS:
    void isAnsweringChanged();

private:
    static QCoro::Task<> answer(QPointer<LiveChat> chat, QPointer<AppSettings> settings, QUuid sessionId,
                                QString question);
    void store(const QUuid& sessionId, const QString& question, const QString& answer);
    void finishQuestion(const QUuid& sessionId);
    void announceIfChanged();

    SessionManager& m_manager;
    // The meetings whose question waits; a replaced meeting's question may still be under way.
    QList<QUuid> m_waiting;
    bool m_wasAnswering = false;
};

} // namespace nuvra
