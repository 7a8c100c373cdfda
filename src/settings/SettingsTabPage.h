#pragma once

#include <QScrollArea>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace nuvra {

class Error;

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
    // An explanatory line, wrapped, in caption size and the secondary colour, as plain text.
    static QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);
    // A status or path line in callout size, as plain text.
    static QLabel* calloutLabel(const QString& text, QWidget* parent = nullptr);
    // Scales a widget's font against the application's body size (caption 0.85, callout 0.95).
    static void scaleFont(QWidget* widget, qreal factor);
    static constexpr qreal captionScale = 0.85;
    static constexpr qreal calloutScale = 0.95;
    static constexpr qreal caption2Scale = 0.78;

    // A label showing text as it stands (plain text), in the body size.
    static QLabel* plainLabel(const QString& text);
    // A hidden caption in the recording red, for the failure of the control above it (a keychain
    // that refused a key or token), shown with the failure's description.
    static QLabel* errorCaption(const QString& objectName);
    // A hidden, read-only field for an address the user copies into a browser by hand: selectable
    // whole, and as long as it likes without widening the page.
    static QLineEdit* addressField(const QString& objectName);
    // The address of a sign-in whose page the desktop could not open, else empty.
    static QString unopenedAddress(const Error& error);
    // Makes a text field as high as its text, between the given numbers of lines; beyond them it
    // scrolls. Called again whenever its text changes.
    static void fitLines(QPlainTextEdit* field, int minimumLines, int maximumLines);

    // One segment of a segmented picker: a checkable button as wide as its text, whose chosen state is
    // filled with the palette's highlight, so it stands out in both appearances. A picker lays its
    // segments side by side without spacing and makes them exclusive in a button group.
    static QToolButton* segmentButton(const QString& text);

    // A horizontal row for a section: label and control with a flexible space between them.
    static QBoxLayout* spacedRow(QWidget* leading, QWidget* trailing);

    // A page fills the window's fixed tab area and scrolls what does not fit, so its hint does not
    // measure its form: measuring would lay out the text of every hidden tab as the window opens.
    QSize sizeHint() const override;

protected:
    // The column that holds the sections.
    QVBoxLayout* formLayout() const { return m_form; }

private:
    QWidget* m_content;
    QVBoxLayout* m_form;
};

} // namespace nuvra
