#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace nuvra {

class AppSettings;
class SessionManager;

// Turns a dropped audio file into a reviewed meeting for its session manager: transcribes it on this
// computer, opens the new session with its words, asks for its summary and enters the review. Nothing
// is recorded or written to the vault. The manager owns it and keeps the phase and the session; the
// import changes them only through the manager.
class AudioFileImport : public QObject {
    Q_OBJECT

public:
    explicit AudioFileImport(SessionManager& manager);

    // Refused unless the manager is idle, ready or in review. Ends early, leaving the manager's
    // state as it is then, when the import or its manager goes first.
    QCoro::Task<> transcribe(QUrl url, QPointer<AppSettings> settings);

private:
    SessionManager& m_manager;
};

} // namespace nuvra
