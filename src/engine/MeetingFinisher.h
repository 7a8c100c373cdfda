#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace nuvra {

class AppSettings;
class SessionManager;

// Ends its session manager's recording: stops the loops and the recognizer, keeps the words said
// just before the stop, closes the audio file, asks for the summary, writes the meeting file into the
// vault, keeps the speaker names and enters the review with its notice. Never fails; every failure on
// the way is logged and the stop goes on. The manager owns it and keeps the phase and the session;
// the finisher changes them only through the manager.
class MeetingFinisher : public QObject {
    Q_OBJECT

public:
    explicit MeetingFinisher(SessionManager& manager);

    // Only while recording. Ends early when the finisher or its manager goes first.
    QCoro::Task<> finish(QPointer<AppSettings> settings);

private:
    SessionManager& m_manager;
};

} // namespace nuvra
