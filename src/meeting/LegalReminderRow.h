#pragma once

#include <QWidget>

class QLabel;

namespace nuvra {

// The line across the top of the ready screen that reminds the user to tell everyone in the meeting
// that it is recorded. No action and no way to close it: it stays for as long as the ready screen.
class LegalReminderRow : public QWidget {
    Q_OBJECT

public:
    explicit LegalReminderRow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTextColour();

    QLabel* m_text = nullptr;
};

} // namespace nuvra
