#pragma once

#include <QWidget>

namespace nuvra {

// What the idle screen shows while an audio file is dragged over it: a dashed accent outline (2 wide,
// 8 on and 4 off, corner radius 16) over a faint accent fill, with "waveform.badge.plus", "Drop audio
// file to transcribe" and the accepted extensions in its middle. Its owner places it 20 in from its
// own edges, and the three lines sit on a plate of the window colour so the form under them does
// not show through. It takes no pointer input, so the drop itself reaches the screen beneath.
class AudioDropHighlight : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 20;

    explicit AudioDropHighlight(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyQuietColour();
};

} // namespace nuvra
