#pragma once

#include <QScrollArea>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace nuvra {

// The layout every settings tab shares: a vertical scroll area around a column of titled sections,
// each holding its controls with an explanatory line in caption size and secondary colour directly
// below the control it explains. A tab derives from it and adds its sections in order.
class SettingsTabPage : public QScrollArea {
    Q_OBJECT

public:
    explicit SettingsTabPage(QWidget* parent = nullptr);

    // A new section at the end of the form, titled (no title: a section without header), with its
    // content column, into which the tab puts its rows.
    QVBoxLayout* addSection(const QString& title, const QString& objectName = {});
    // The section whose content column is the given one.
    QGroupBox* section(QVBoxLayout* content) const;

    // An explanatory line, wrapped, in caption size and the secondary colour, as plain text.
    static QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);
    // A status or path line in callout size, as plain text.
    static QLabel* calloutLabel(const QString& text, QWidget* parent = nullptr);
    // Makes a label's text the secondary (or the primary) colour of the palette, following the
    // appearance.
    static void setSecondary(QLabel* label, bool secondary = true);
    // Scales a widget's font against the application's body size (caption 0.85, callout 0.95).
    static void scaleFont(QWidget* widget, qreal factor);
    static constexpr qreal captionScale = 0.85;
    static constexpr qreal calloutScale = 0.95;
    static constexpr qreal caption2Scale = 0.78;

    // A horizontal row for a section: label and control with a flexible space between them.
    static QBoxLayout* spacedRow(QWidget* leading, QWidget* trailing);

protected:
    // The column that holds the sections.
    QVBoxLayout* formLayout() const { return m_form; }

private:
    QWidget* m_content;
    QVBoxLayout* m_form;
};

} // namespace nuvra
