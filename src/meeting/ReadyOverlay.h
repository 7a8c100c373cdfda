#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace nuvra {

class AppSettings;
class MaterialPanel;
class SessionManager;

// The floating bar of the ready screen, centred near the bottom of the live panels: it names the
// meeting prepared from a calendar event and offers "Start Recording" or "Cancel" (back to idle).
// The meeting's name comes only from the first line of SessionManager::calendarContext. The widget
// includes its own place: 40 px above the bottom edge.
class ReadyOverlay : public QWidget {
    Q_OBJECT

public:
    ReadyOverlay(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

    // The title shown: the first line of the context without its "Meeting: " lead, "Meeting" for an
    // empty first line.
    static QString readyOverlayTitle(const QString& calendarContext);
    // The title the recording gets: the same, but an empty first line stays empty.
    static QString readyOverlayStartTitle(const QString& calendarContext);

    void start();
    void cancel();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyTitleColour();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    MaterialPanel* m_panel = nullptr;
    QLabel* m_calendarSymbol = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace nuvra
