#pragma once

#include <QDialog>

namespace nuvra {

// A sheet: a dialog modal to the window it belongs to, opened with open(). One that must be
// answered (not dismissible) ignores Escape and has no close button in its title bar: both reach
// reject(), which then does nothing, so only its content closes it, with accept(). A dismissible
// one closes on Escape as any dialog does.
class Sheet : public QDialog {
    Q_OBJECT

public:
    Sheet(QWidget* owner, bool dismissible);

    // A sheet around the content, titled as its owner's window and named after the content
    // ("<content>Sheet"), not yet opened.
    static Sheet* around(QWidget* content, QWidget* owner, bool dismissible);

    void reject() override;

private:
    bool m_dismissible;
};

} // namespace nuvra
