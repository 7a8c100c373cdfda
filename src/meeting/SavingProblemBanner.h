#pragma once

#include <QWidget>

class QLabel;

namespace nuvra {

class MaterialPanel;
class SessionManager;

// The warning under the live panels while part of the meeting is not being kept: the audio file
// refused a block (SessionManager::audioFileError) or the crash-recovery copy could not be written
// (SessionManager::crashCopyError). Each shows as a line of its own with its reason, at once, and
// goes when its cause does; the transcript goes on either way. It has no button: there is nothing
// to decide, only to know, and the user may free space while the meeting runs. Laid out like the
// no-audio warning, as a row of its own; hidden, it takes no room.
class SavingProblemBanner : public QWidget {
    Q_OBJECT

public:
    explicit SavingProblemBanner(SessionManager& sessionManager, QWidget* parent = nullptr);

    // The lines the banner shows for each cause, with the manager's sentence in them.
    static QString audioFileText(const QString& reason);
    static QString crashCopyText(const QString& reason);

private:
    void follow();

    SessionManager& m_sessionManager;
    MaterialPanel* m_panel = nullptr;
    QLabel* m_audioFileText = nullptr;
    QLabel* m_crashCopyText = nullptr;
};

} // namespace nuvra
