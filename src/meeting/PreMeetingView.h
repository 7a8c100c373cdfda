#pragma once

#include "engine/SessionManager.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QVariantAnimation;

namespace nuvra {

class AmbientGlow;
class AppSettings;
class AtmosphericBackground;
class AudioDropHighlight;
class SessionManager;
class TemplateButton;
class UpcomingMeetings;

// The idle screen's right pane, where the user prepares and starts a recording: the capture mode,
// the meeting template, a warning while no notes folder is usable, "Start Recording", an optional
// title and, while the calendar is on, the next meeting of the coming day to prepare. It is also
// where an audio file is dropped to be transcribed. Where the window leaves too little room, the
// header and the form scroll and the template tiles go into rows; nothing is squeezed.
//
// The meeting it offers is the next of the application's upcoming meetings, which it shows as they
// change and asks to read the calendar again each time it appears, as after every meeting. The view
// changes settings and acts through the session manager's operations only. Main thread.
class PreMeetingView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString meetingTitle READ meetingTitle NOTIFY meetingTitleChanged)
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted NOTIFY isDropTargetedChanged)
    Q_PROPERTY(bool startButtonHover READ startButtonHover NOTIFY startButtonHoverChanged)

public:
    // A program that opens the desktop's sound settings, tried in this order.
    struct SettingsCommand {
        QString program;
        QStringList arguments;
    };
    static QList<SettingsCommand> soundSettingsCommands();

    PreMeetingView(SessionManager& sessionManager, AppSettings& settings, UpcomingMeetings& upcomingMeetings,
                   QWidget* parent = nullptr);
    ~PreMeetingView() override;

    QString meetingTitle() const;
    bool isDropTargeted() const { return m_isDropTargeted; }
    bool startButtonHover() const { return m_startButtonHover; }

    // The start button's action: the permission alert when a permission is refused, else a start,
    // with the next meeting's context when there is one.
    void startTapped();
    // The prepare row's action: the next meeting waits in `ready`.
    void prepareNextEvent();
    // A dropped URL: a local audio file of a supported kind goes to the session manager, anything
    // else is refused with the "Unsupported File" alert.
    void handleDrop(const QUrl& url);

    // The "Cannot Start Recording" alert with the refusal's reason, not yet shown; for a missing
    // microphone it offers the desktop's sound settings. Every road into a start shows this one.
    static QMessageBox* makeStartRefusal(SessionManager::StartError refusal, QWidget* parent);

    // Starts the first of soundSettingsCommands() found on PATH, detached; false when none is.
    static bool openSoundSettings();
    // True when one of soundSettingsCommands() is on PATH.
    static bool canOpenSoundSettings();

Q_SIGNALS:
    void meetingTitleChanged();
    void isDropTargetedChanged();
    void startButtonHoverChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildModePicker();
    QWidget* buildTemplateRow();
    QWidget* buildVaultWarning();
    QWidget* buildStartButton();
    QWidget* buildTitleField();
    QWidget* buildPrepareRow();

    void showCaptureMode();
    void showMeetingTemplate();
    void refreshVaultWarning();
    void refreshPrepareRow();
    void applyColours();
    void setDropTargeted(bool targeted);
    void setStartButtonHover(bool hover);
    void applyHover(qreal progress);
    void placeGlow();

    void presentAlert(QMessageBox* alert);
    // The start refused for a missing speech model or microphone, with what to do about it.
    void showStartRefusal(SessionManager::StartError refusal);
    void showDropError();
    void showTranscriptionFailure();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    UpcomingMeetings& m_upcomingMeetings;

    bool m_isDropTargeted = false;
    bool m_startButtonHover = false;
    // A failure of the last dropped file waiting for the view to be on screen.
    bool m_failurePending = false;

    AtmosphericBackground* m_background = nullptr;
    // What scrolls: the header and the form.
    QWidget* m_page = nullptr;
    AmbientGlow* m_glow = nullptr;
    QLabel* m_icon = nullptr;
    AudioDropHighlight* m_dropHighlight = nullptr;
    QList<QAbstractButton*> m_modeButtons;
    QList<TemplateButton*> m_templateButtons;
    QWidget* m_vaultWarning = nullptr;
    QWidget* m_startSlot = nullptr;
    QPushButton* m_startButton = nullptr;
    QVariantAnimation* m_hoverAnimation = nullptr;
    QLineEdit* m_titleField = nullptr;
    QPushButton* m_prepareButton = nullptr;
    QLabel* m_prepareTitle = nullptr;
    QLabel* m_prepareTime = nullptr;
    QLabel* m_prepareChevron = nullptr;
    QList<QLabel*> m_secondaryLabels;
    QPointer<QMessageBox> m_alert;
};

} // namespace nuvra
