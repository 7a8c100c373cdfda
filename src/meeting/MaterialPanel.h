#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;

namespace nuvra {

// The floating chrome of the main window's prompts, banners and ready bar: the window colour,
// slightly see-through so the live panels show behind it, in a rounded rectangle with a soft drop
// shadow. Lays out nothing itself; its owner gives it a layout.
class MaterialPanel : public QWidget {
    Q_OBJECT

public:
    struct Shadow {
        double opacity = 0.12;
        double blur = 8;
        double offsetY = 3;
    };

    MaterialPanel(double cornerRadius, Shadow shadow, QWidget* parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }

    // A filled push button tinted with `tint`, the panels' main action; the plain bordered buttons
    // beside it stay as the style draws them.
    static void makeProminent(QPushButton* button, const QColor& tint);
    // Small or large controls: the small ones sit in one-line banners, the large ones in the ready bar.
    static void makeSmall(QPushButton* button);
    static void makeLarge(QPushButton* button);

    // The text sizes the panels use, from the widget's own font.
    static QFont calloutFont(const QFont& base);
    static QFont captionFont(const QFont& base);
    static QFont headlineFont(const QFont& base);
    // The palette's text colour, dimmed, for the quieter lines.
    static QColor secondaryText(const QPalette& palette);
    // A symbol's picture in `tint`, with the symbol's name kept on the label.
    static QLabel* symbolLabel(const QString& symbolName, const QColor& tint, QWidget* parent);
    // Plain orange: the colour of the warnings and the legal reminder.
    static QColor orange();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
};

} // namespace nuvra
