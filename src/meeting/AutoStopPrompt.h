#pragma once

#include <QWidget>

class QPushButton;
class QVariantAnimation;

namespace nuvra {

class MaterialPanel;

// The question laid over the top of the live panels once the calendar event that a recording
// belongs to has ended: "Meeting ended — stop recording?" with "Stop" and "Dismiss". It only asks;
// the main window owns whether it shows and what its buttons do. The widget includes its own place
// over the panels: 12 px from the top edge, 16 px from the sides.
class AutoStopPrompt : public QWidget {
    Q_OBJECT

public:
    explicit AutoStopPrompt(QWidget* parent = nullptr);

    // Shows the prompt sliding down from the top edge as it fades in.
    void reveal();
    // Hides it at once, with no animation.
    void conceal();

Q_SIGNALS:
    void stopClicked();
    void dismissClicked();

private:
    void applyReveal(double progress);

    MaterialPanel* m_panel = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_dismissButton = nullptr;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace nuvra
