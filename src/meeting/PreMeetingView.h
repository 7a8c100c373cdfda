#pragma once

#include "services/CalendarEvent.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QTimer;
class QVariantAnimation;

namespace nuvra {

class AmbientGlow;
class AppSettings;
class AtmosphericBackground;
class AudioDropHighlight;
class CalendarService;
class CalendarStore;
class SessionManager;
class TemplateButton;

// The idle screen's right pane, where the user prepares and starts a recording: the capture mode,
// the meeting template, a warning while no notes folder is usable, "Start Recording", an optional
// title and, while the calendar is on, the next meeting of the coming day to prepare. It is also
// where an audio file is dropped to be transcribed. Where the window leaves too little room, the
// header and the form scroll and the template tiles go into rows; nothing is squeezed.
//
// While shown it reads the calendar (at once, every 15 minutes, and when the calendar settings
// change) and keeps one reminder per meeting of the coming day five minutes before its start,
// withdrawing those of meetings that have gone from the calendar. A newer read supersedes an older
// one, and a read that outlives the view touches nothing of it. The view changes settings and
// acts through the session manager's operations only. Main thread.
class PreMeetingView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString meetingTitle READ meetingTitle NOTIFY meetingTitleChanged)
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted NOTIFY isDropTargetedChanged)
    Q_PROPERTY(bool startButtonHover READ startButtonHover NOTIFY startButtonHoverChanged)

public:
    // Makes the calendar store the view reads; empty: the desktop's.
    using CalendarStoreFactory = std::function<std::shared_ptr<CalendarStore>()>;

    static constexpr int upcomingMinutes = 1440;
    static constexpr int reminderMinutesBefore = 5;
    static constexpr int reloadIntervalMs = 15 * 60 * 1000;

    // A program that opens the desktop's sound settings, tried in this order.
    struct SettingsCommand {
        QString program;
        QStringList arguments;
    };
    static QList<SettingsCommand> soundSettingsCommands();

    PreMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr,
                   CalendarStoreFactory calendarStoreFactory = {});
    ~PreMeetingView() override;

    QString meetingTitle() const;
    bool isDropTargeted() const { return m_isDropTargeted; }
    bool startButtonHover() const { return m_startButtonHover; }
    // The events of the latest read, in the calendar's order.
    const QList<CalendarEvent>& upcomingEvents() const { return m_upcomingEvents; }
    // The first of them that has not ended: the one the prepare row offers and a start is given.
    std::optional<CalendarEvent> nextEvent() const;
    // The alert shown now, or null.
    QMessageBox* presentedAlert() const;

    // The parts of the form, for tests and the benchmark.
    QList<QAbstractButton*> captureModeButtons() const { return m_modeButtons; }
    QList<TemplateButton*> templateButtons() const { return m_templateButtons; }
    QWidget* vaultWarning() const { return m_vaultWarning; }
    QPushButton* startButton() const { return m_startButton; }
    QLineEdit* titleField() const { return m_titleField; }
    QPushButton* prepareButton() const { return m_prepareButton; }
    AudioDropHighlight* dropHighlight() const { return m_dropHighlight; }
    QScrollArea* scrollArea() const { return m_scrollArea; }

    // The start button's action: the permission alert when a permission is refused, else a start,
    // with the next meeting's context when there is one.
    void startTapped();
    // The prepare row's action: the next meeting waits in `ready`.
    void prepareNextEvent();
    // Reads the calendar again now; an answer still on its way is dropped.
    void reloadEvents();
    // A dropped URL: a local audio file of a supported kind goes to the session manager, anything
    // else is refused with the "Unsupported File" alert.
    void handleDrop(const QUrl& url);

    // Starts the first of soundSettingsCommands() found on PATH, detached; false when none is.
    static bool openSoundSettings();
    // True when one of soundSettingsCommands() is on PATH.
    static bool canOpenSoundSettings();

Q_SIGNALS:
    void meetingTitleChanged();
    void isDropTargetedChanged();
    void startButtonHoverChanged();
    // A read of the calendar has been applied (the events, the prepare row and the reminders).
    void eventsApplied();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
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

    QCoro::Task<> loadEvents(quint64 generation);
    // A read that failed leaves the reminders as they are; the prepare row counts it as no events.
    void applyEvents(QList<CalendarEvent> events, bool read);
    void scheduleReminders();
    void withdrawRemindersExcept(const QSet<QString>& kept);

    void presentAlert(QMessageBox* alert);
    // The start refused for a missing speech model or microphone, with what to do about it.
    void showStartRefusal(const QString& message, bool microphoneMissing);
    void showDropError();
    void showTranscriptionFailure();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    CalendarService* m_calendarService = nullptr;

    QList<CalendarEvent> m_upcomingEvents;
    quint64 m_loadGeneration = 0;
    bool m_isDropTargeted = false;
    bool m_startButtonHover = false;
    // A failure of the last dropped file waiting for the view to be on screen.
    bool m_failurePending = false;

    AtmosphericBackground* m_background = nullptr;
    QScrollArea* m_scrollArea = nullptr;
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
    QTimer* m_reloadTimer = nullptr;
    // Fires when the offered meeting ends, which takes it off the prepare row.
    QTimer* m_eventEndTimer = nullptr;
    QPointer<QMessageBox> m_alert;
};

} // namespace nuvra
