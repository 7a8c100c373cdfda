#pragma once

#include <QStringList>
#include <QWidget>

namespace nuvra {

// A folder path over at most a given number of lines, broken after a folder separator or at a space
// (never inside a name) and, when it is too long for them, shortened by leaving whole folders out of
// its middle so that both its start and its end stay in view; a single name too long for a line is
// shortened in its middle. Drawn as plain text in the widget's foreground role.
class ElidedPathLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit ElidedPathLabel(int maximumLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int maximumLines() const { return m_maximumLines; }

    // The lines for a width: the whole text broken into lines when it fits, else the shortened text
    // that does.
    QStringList lines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    int m_maximumLines;
};

} // namespace nuvra
